#!/usr/bin/env python3
"""Serves the browser build on 127.0.0.1: web/serve.py DIR [PORT]
(web/serve.py --check-port PORT says in one line why PORT cannot be used, or nothing.)

A file with a NAME.gz beside it is sent compressed (Content-Encoding: gzip) to
browsers that accept it, which is how the page stays small on the wire.
"""
import http.server
import os
import socket
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.data': 'application/octet-stream', '.tl': 'text/plain'}

    def send_head(self):
        path = self.translate_path(self.path)
        # A NUL (from %00) names no file: the request is wrong, not the server.
        if '\0' in path:
            self.send_error(400, 'Bad request')
            return None
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        gz = path + '.gz'
        if os.path.isfile(path) and os.path.isfile(gz) and \
                'gzip' in self.headers.get('Accept-Encoding', ''):
            f = open(gz, 'rb')
            self.send_response(200)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Content-Encoding', 'gzip')
            self.send_header('Content-Length', str(os.fstat(f.fileno()).st_size))
            self.send_header('Cache-Control', 'no-cache')
            self.end_headers()
            return f
        return super().send_head()

    def list_directory(self, path):
        # Only the page's own files are served: a folder without an index
        # page is not listed.
        self.send_error(404, 'Not found')
        return None

    def end_headers(self):
        if not self._headers_buffer or b'Cache-Control' not in b''.join(self._headers_buffer):
            self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, *args):
        pass


def port_problem(text):
    """Why `text` cannot be the port to serve on, or None. `./quorvane.sh web` asks before it
    builds anything."""
    if not text.isdigit() or not 1 <= int(text) <= 65535:
        return f'--port {text}: the port must be a number from 1 to 65535'
    with socket.socket() as s:
        try:
            s.bind(('127.0.0.1', int(text)))
        except OSError as e:
            return f'--port {text}: cannot serve on it ({e.strerror.lower()}); choose another with --port N'
    return None


def main():
    if len(sys.argv) > 1 and sys.argv[1] == '--check-port':
        problem = port_problem(sys.argv[2])
        if problem:
            sys.exit(problem)
        return
    root = sys.argv[1]
    port = sys.argv[2] if len(sys.argv) > 2 else '8080'
    problem = port_problem(port)
    if problem:
        sys.exit(problem)
    handler = lambda *a, **k: Handler(*a, directory=root, **k)
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', int(port)), handler)
    except OSError as e:  # taken between the check and now
        sys.exit(f'--port {port}: cannot serve on it ({e.strerror.lower()})')
    with server:
        print(f'Quorvane in the browser: http://127.0.0.1:{server.server_address[1]}/', flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == '__main__':
    main()
