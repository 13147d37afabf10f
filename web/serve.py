#!/usr/bin/env python3
"""Serves the browser build on 127.0.0.1: web/serve.py DIR [PORT]

A file with a NAME.gz beside it is sent compressed (Content-Encoding: gzip) to
browsers that accept it, which is how the page stays small on the wire.
"""
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.data': 'application/octet-stream', '.tl': 'text/plain'}

    def send_head(self):
        path = self.translate_path(self.path)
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

    def end_headers(self):
        if not self._headers_buffer or b'Cache-Control' not in b''.join(self._headers_buffer):
            self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def log_message(self, *args):
        pass


def main():
    root = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    handler = lambda *a, **k: Handler(*a, directory=root, **k)
    with http.server.ThreadingHTTPServer(('127.0.0.1', port), handler) as server:
        print(f'Quorvane in the browser: http://127.0.0.1:{server.server_address[1]}/', flush=True)
        server.serve_forever()


if __name__ == '__main__':
    main()
