#!/usr/bin/env python3
"""Tests of web/serve.py on the loopback: what it answers to requests that
are not for the page's files."""
import http.client
import os
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve  # noqa: E402


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.TemporaryDirectory()
        os.makedirs(os.path.join(cls.root.name, 'bare'))
        os.makedirs(os.path.join(cls.root.name, 'page'))
        with open(os.path.join(cls.root.name, 'page', 'index.html'), 'w') as f:
            f.write('<p>page</p>')
        handler = lambda *a, **k: serve.Handler(*a, directory=cls.root.name, **k)
        cls.server = serve.http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.root.cleanup()

    def get(self, path):
        c = http.client.HTTPConnection('127.0.0.1', self.server.server_address[1], timeout=10)
        c.request('GET', path)
        r = c.getresponse()
        body = r.read()
        c.close()
        return r.status, body

    def test_answers(self):
        cases = [
            ('/page/', 200, b'<p>page</p>'),  # a folder with its index page
            ('/bare/', 404, None),             # a folder without one is not listed
            ('/', 404, None),
            ('/%00', 400, None),               # a NUL names no file
            ('/page/%00index.html', 400, None),
            ('/missing.js', 404, None),
        ]
        for path, status, body in cases:
            with self.subTest(path=path):
                got_status, got_body = self.get(path)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got_body, body)


if __name__ == '__main__':
    unittest.main()
