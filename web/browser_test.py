#!/usr/bin/env python3
"""Browser tests of the web build in headless Chromium, driven through chromedriver.

    web/browser_test.py [--web build-web] [--native build] [--shots DIR] [--frames N] [TEST...]

Tests (all by default):
  exact       test mode hashes of the whole built-in show at 60 fps and of every example
              timeline equal the native program's (--render --hashes)
  screenshot  after a test-mode render the frame area on screen holds exactly that frame's
              pixels, the same as the native program's --screenshot PNG, at the page's scale
  edit        on the live page an edit in the editor changes the frame; a mistake names its
              line and the show plays on
  reference   the effect reference beside the editor is --describe of every effect, as printed
  pictures    the user's own PNG pictures through the file picker: a palette PNG and an RGB
              PNG of 20,480 colours (reduced to 256) show pixel for pixel as in the native
              program
  transport   the live page's keys: Down and Up switch the presentation; seeks both ways and
              frame steps while paused show the native render's frame at that show time; a
              soloed layer leaves the show state as it is; the panel stays off the frame; a
              loop plays inside its marks, with the sound taken up at its start
  checks      the test mode ends in 'error' on a timeline it cannot read and on parameters it
              cannot use; a shared link that cannot play names its line and says the built-in
              show plays; the page asks for no file it lacks; the effect reference wraps
  timeline    the timeline view: a block for each record at its line; drags of a block and of
              its edges (and the keys' nudges) change exactly that line's times, stop at the
              neighbour, snap to beats (free with Shift), and the frames then are the native
              render's of the edited text; undo gives back the text byte for byte; a click on
              the time seeks exactly
  tracks      the track lanes (examples/beats.tl): a handle for each key at its line; a key
              dragged in time (snapped to the beat) and value, a shape changed from the menu, a key
              added by a double-click, one deleted and four selected keys dragged together each
              change that track line's words alone,
              and the frames then are the native render's; undo gives back the text byte for byte;
              the native program's warnings of a timeline show in the page
  figures     load size, first frame, live frames a second (printed, not judged)
Screenshots of the page go to --shots (default build-web/shots).
"""
import argparse
import base64
import glob
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# WebDriver's codes of the keys that are not characters.
CONTROL = '\ue009'
SHIFT, TAB, PAGE_UP, PAGE_DOWN, HOME, LEFT, UP, RIGHT, DOWN = \
    '\ue008', '\ue004', '\ue00e', '\ue00f', '\ue011', '\ue012', '\ue013', '\ue014', '\ue015'
CHROME_ARGS = ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               '--window-size=1400,1000', '--hide-scrollbars', '--autoplay-policy=user-gesture-required']


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Browser:
    """The few WebDriver commands the tests need, over chromedriver's HTTP interface."""

    def __init__(self):
        self.port = free_port()
        self.profile = tempfile.mkdtemp(prefix='qv-chromium-')
        self.driver = subprocess.Popen(['chromedriver', f'--port={self.port}'],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                self._call('GET', '/status')
                break
            except OSError:
                time.sleep(0.1)
        caps = {'capabilities': {'alwaysMatch': {'goog:chromeOptions': {
            'binary': '/usr/bin/chromium', 'args': CHROME_ARGS + [f'--user-data-dir={self.profile}']}}}}
        self.session = self._call('POST', '/session', caps)['sessionId']

    def _call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f'http://127.0.0.1:{self.port}{path}', data=data, method=method,
                                     headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(req, timeout=600) as r:
                return json.loads(r.read())['value']
        except urllib.error.HTTPError as e:
            raise AssertionError(f'{method} {path}: {e.read().decode()[:500]}') from None

    def cmd(self, method, path, body=None):
        return self._call(method, f'/session/{self.session}{path}', body)

    def go(self, url):
        self.cmd('POST', '/url', {'url': url})

    def js(self, script, *args):
        return self.cmd('POST', '/execute/sync', {'script': script, 'args': list(args)})

    def wait(self, script, timeout, what):
        end = time.time() + timeout
        while time.time() < end:
            v = self.js(script)
            if v:
                return v
            time.sleep(0.2)
        raise AssertionError(f'timed out waiting for {what}')

    def element(self, css):
        v = self.cmd('POST', '/element', {'using': 'css selector', 'value': css})
        return next(iter(v.values()))

    def element_png(self, css):
        return base64.b64decode(self.cmd('GET', f'/element/{self.element(css)}/screenshot'))

    def page_png(self):
        return base64.b64decode(self.cmd('GET', '/screenshot'))

    def key_up(self, key, shift=False):
        """A real key press and release through the browser's input pipeline."""
        keys = [{'type': 'keyDown', 'value': key}, {'type': 'keyUp', 'value': key}]
        if shift:
            keys = [{'type': 'keyDown', 'value': SHIFT}] + keys + [{'type': 'keyUp', 'value': SHIFT}]
        self.cmd('POST', '/actions', {'actions': [{'type': 'key', 'id': 'kb', 'actions': keys}]})

    def keys(self, *keys, held=()):
        """Each key pressed and released in turn while the keys `held` are down."""
        seq = [{'type': 'keyDown', 'value': k} for k in held]
        for k in keys:
            seq += [{'type': 'keyDown', 'value': k}, {'type': 'keyUp', 'value': k}]
        seq += [{'type': 'keyUp', 'value': k} for k in held]
        self.cmd('POST', '/actions', {'actions': [{'type': 'key', 'id': 'kb', 'actions': seq}]})

    def click(self, x, y, button=0, count=1, held=()):
        """`count` clicks (2: a double-click) of `button` at viewport point (x, y), the keys in
        `held` held down meanwhile."""
        pointer = [{'type': 'pointerMove', 'x': int(x), 'y': int(y), 'origin': 'viewport'}]
        pointer += [{'type': 'pointerDown', 'button': button}, {'type': 'pointerUp', 'button': button}] * count
        sources = [{'type': 'pointer', 'id': 'mouse', 'actions': pointer}]
        if held:
            keys = [{'type': 'keyDown', 'value': k} for k in held] + [{'type': 'pause'}] * (len(pointer) - 1) + \
                [{'type': 'keyUp', 'value': k} for k in held]
            sources.insert(0, {'type': 'key', 'id': 'kb', 'actions': keys})
        self.cmd('POST', '/actions', {'actions': sources})
        self.cmd('DELETE', '/actions')

    def drag(self, x, y, dx, shift=False, dy=0):
        """A mouse drag from viewport point (x, y) by (dx, dy) pixels, with Shift held if asked."""
        pointer = [{'type': 'pointerMove', 'x': x, 'y': y, 'origin': 'viewport'},
                   {'type': 'pointerDown', 'button': 0},
                   {'type': 'pointerMove', 'x': x + dx // 2, 'y': y + dy // 2, 'origin': 'viewport', 'duration': 50},
                   {'type': 'pointerMove', 'x': x + dx, 'y': y + dy, 'origin': 'viewport', 'duration': 50},
                   {'type': 'pointerUp', 'button': 0}]
        sources = [{'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'}, 'actions': pointer}]
        if shift:
            keys = [{'type': 'keyDown', 'value': SHIFT}] + [{'type': 'pause'}] * (len(pointer) - 1) + \
                [{'type': 'keyUp', 'value': SHIFT}]
            sources.append({'type': 'key', 'id': 'kb', 'actions': keys})
        self.cmd('POST', '/actions', {'actions': sources})
        self.cmd('DELETE', '/actions')

    def close(self):
        try:
            self.cmd('DELETE', '')
        finally:
            self.driver.terminate()
            self.driver.wait()
            shutil.rmtree(self.profile, ignore_errors=True)


def decode_png(data):
    """Width, height and rows of RGB(A) bytes of an 8-bit non-interlaced PNG."""
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat = 8, b''
    while pos < len(data):
        size, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + size]
        if kind == b'IHDR':
            w, h, depth, ctype = struct.unpack('>IIBB', chunk[:10])
            assert depth == 8 and ctype in (2, 6), (depth, ctype)
            bpp = 3 if ctype == 2 else 4
        elif kind == b'IDAT':
            idat += chunk
        pos += 12 + size
    raw, rows, prev, stride = zlib.decompress(idat), [], bytearray(w * bpp), w * bpp
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return w, h, bpp, rows


def png_file(w, h, colour_type, depth, rows, palette=b'', trns=b''):
    """A PNG of the given rows (bytes of packed pixels), each row with its own filter."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    bpp = max(1, depth * {0: 1, 2: 3, 3: 1}[colour_type] // 8)
    raw, prev = b'', bytes(len(rows[0]))
    for y, row in enumerate(rows):
        f = y % 5  # none, sub, up, average, Paeth in turn
        out = bytearray()
        for i, v in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            q = a + b - c
            paeth = min((abs(q - a), 0, a), (abs(q - b), 1, b), (abs(q - c), 2, c))[2]
            out.append((v - [0, a, b, (a + b) // 2, paeth][f]) & 255)
        raw += bytes([f]) + bytes(out)
        prev = row
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour_type, 0, 0, 0))
    if palette:
        data += chunk(b'PLTE', palette)
    if trns:
        data += chunk(b'tRNS', trns)
    return data + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')


def next_frame(t):
    """The time of the first frame at 60 frames a second after show time t."""
    k = t * 60 // 1000000
    while k * 1000000 // 60 <= t:
        k += 1
    return k * 1000000 // 60


def rgb_at(png, x, y):
    w, h, bpp, rows = png
    return tuple(rows[y][x * bpp:x * bpp + 3])


class Run:
    def __init__(self, args):
        self.args = args
        self.web = os.path.abspath(args.web)
        self.native = os.path.abspath(args.native)
        port = free_port()
        self.missing = []  # paths the page asked for and the server did not have

        class Handler(serve.Handler):
            def send_error(handler, code, *args, **kw):
                self.missing.append(handler.path)
                super().send_error(code, *args, **kw)
        handler = lambda *a, **k: Handler(*a, directory=self.web, **k)  # noqa: E731
        self.server = serve.http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f'http://127.0.0.1:{port}/'
        self.browser = Browser()
        os.makedirs(args.shots, exist_ok=True)

    def native_run(self, *extra):
        return subprocess.run([f'{self.native}/quorvane', '--render', '--data', f'{self.native}/data',
                               *extra], check=True, capture_output=True).stdout

    def test_run(self, query, timeout=900):
        b = self.browser
        b.go(self.url + '?test' + query)
        b.wait('return window.qvTest && ["done", "error"].includes(window.qvTest.state)', timeout,
               'the test mode')
        t = b.js('return window.qvTest')
        assert t['state'] == 'done', f'test mode failed: {t["error"]}'
        return t

    def exact(self):
        cases = [('built-in show', '', [])]
        for tl in sorted(glob.glob(os.path.join(ROOT, 'examples', '*.tl'))):
            name = os.path.relpath(tl, ROOT)
            cases.append((name, '&timeline=' + name, ['--timeline', tl]))
        frames = self.args.frames
        for name, query, extra in cases:
            limit = [] if frames is None else ['--length', str(frames / 60)]
            want = self.native_run(*extra, *limit, '--hashes', '-').decode().split()
            t = self.test_run(query + ('' if frames is None else f'&frames={frames}'))
            got = t['hashes']
            if got != want:
                bad = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
                raise AssertionError(f'{name}: {len(got)} browser frames, {len(want)} native; first '
                                     f'difference at frame {bad} (show time {bad * 1000000 // 60} us)')
            print(f'  {name}: {len(got)} frames identical, {t["fps"]:.0f} frames/s in the browser')
            if not query:
                self.figures_fps = t['fps']

    def screenshot(self):
        frames = 1831  # show time 30.5 s, in the bordered presentation
        self.test_run(f'&frames={frames}')
        b = self.browser
        shot = decode_png(b.element_png('#screen'))
        with open(os.path.join(self.args.shots, 'test-frame.png'), 'wb') as f:
            f.write(b.element_png('#screen'))
        t_us = (frames - 1) * 1000000 // 60
        with tempfile.TemporaryDirectory() as d:
            self.native_run('--screenshot', f'{t_us / 1e6:.6f}', f'{d}/n.png')
            want = decode_png(open(f'{d}/n.png', 'rb').read())
        scale = shot[0] // 320
        assert scale >= 1 and shot[0] == 320 * scale and shot[1] == 240 * scale, shot[:2]
        bad = [(x, y) for y in range(240 * scale) for x in range(320 * scale)
               if rgb_at(shot, x, y) != rgb_at(want, x // scale, y // scale)]
        assert not bad, f'{len(bad)} screen pixels differ from the frame, first at {bad[0]}'
        colours = {rgb_at(want, x, y) for y in range(56, 184) for x in range(320)}
        assert len(colours) > 50, f'the frame band has only {len(colours)} colours'
        print(f'  the canvas at {scale}x shows frame {frames - 1} pixel for pixel '
              f'({len(colours)} colours in the band)')

    def live(self):
        b = self.browser
        b.go(self.url)
        b.wait('return window.qvLive.presented > 30', 60, 'the live show')

    def edit(self):
        b = self.browser
        self.live()
        # The sum of the colours in the frame's band of the bordered presentation.
        band = '(() => { const c = document.getElementById("screen").getContext("2d");' \
               'const d = c.getImageData(0, 56, 320, 128).data; let s = 0;' \
               'for (let i = 0; i < d.length; i += 4) s += d[i] + d[i + 1] + d[i + 2]; return s; })()'
        b.wait(f'return {band}', 30, 'a frame with something in its band')
        with open(os.path.join(self.args.shots, 'page.png'), 'wb') as f:
            f.write(b.page_png())
        set_text = 'const e = document.getElementById("editor"); e.value = arguments[0];' \
                   'e.dispatchEvent(new Event("input")); return window.qvLive.editApplied;'
        # A mistake: the message names its line and the show plays on.
        before = b.js(set_text, 'length 185\nlayer\nclear 0 185 196 none none\nnosuch 0 1 none none none\n')
        status = b.wait('const s = document.getElementById("edit-status");'
                        'return s.className === "bad" && s.textContent', 10, 'the error message')
        assert status.startswith('line 4:'), status
        shown = b.js('return window.qvLive.presented')
        time.sleep(0.5)
        assert b.js('return window.qvLive.presented') > shown, 'the show stopped after a mistake'
        assert b.js('return window.qvLive.editApplied') == before
        # A good edit: the frame buffer is cleared every frame, so the band turns black.
        b.js(set_text, 'length 185\nlayer\nclear 0 185 196 none none\n')
        b.wait(f'return window.qvLive.editApplied > {before}', 20, 'the edit to apply')
        b.wait(f'return {band} === 0', 10, 'the cleared frame')
        with open(os.path.join(self.args.shots, 'page-edited.png'), 'wb') as f:
            f.write(b.page_png())
        print(f'  an edit cleared the frame; a mistake showed "{status}" and the show played on')

    def reference(self):
        self.live()
        names = [line.split()[0] for line in self.native_run('--list-effects').decode().splitlines()
                 if line[:1].isalpha()]
        want = ''.join(self.native_run('--describe', n).decode(errors='replace') + '\n' for n in names)
        got = self.browser.js('return document.getElementById("reference-text").textContent')
        assert got == want, f'the reference differs from --describe, first at character ' \
            f'{next(i for i, (a, b) in enumerate(zip(got + "$", want + "#")) if a != b)}'
        print(f'  the reference shows --describe of all {len(names)} effects')

    def pictures(self):
        b = self.browser
        d = tempfile.mkdtemp(prefix='qv-pictures-')
        # 160 x 128 at 4 bits a pixel: twelve colours in diagonal bands, one half transparent.
        palette = bytes(v for i in range(16) for v in ((i * 37) % 256, (i * 91) % 256, (255 - i * 16) % 256))
        rows = [bytes(((((x * 2 + y) // 9) % 12) << 4) | (((x * 2 + 1 + y) // 9) % 12) for x in range(80))
                for y in range(128)]
        with open(f'{d}/mine.png', 'wb') as f:
            f.write(png_file(160, 128, 3, 4, rows, palette, trns=bytes([255, 128])))
        # 160 x 128 RGB of 160 * 128 different colours.
        with open(f'{d}/many.png', 'wb') as f:
            f.write(png_file(160, 128, 2, 8, [bytes(v for x in range(160) for v in (x, y, (x * y) % 256))
                                              for y in range(128)]))
        timeline = 'length 185\npicture 170 {}\nlayer\ndummy 0 185 170 none 196\n'
        self.live()
        picker = b.element('#picker')
        b.cmd('POST', f'/element/{picker}/value', {'text': f'{d}/mine.png\n{d}/many.png'})
        b.wait('return window.qvLive.filesAdded === 2', 20, 'the pictures to be decoded')
        set_text = 'const e = document.getElementById("editor"); e.value = arguments[0];' \
                   'e.dispatchEvent(new Event("input"));'
        for name in ('mine.png', 'many.png'):
            with open(f'{d}/show.tl', 'w') as f:
                f.write(timeline.format(name))
            before = b.js('return window.qvLive.editApplied')
            b.js(set_text, timeline.format(name))
            b.wait(f'return window.qvLive.editApplied > {before}', 20, f'the edit naming {name} to apply')
            time.sleep(0.5)
            # The picture is copied into the frame every frame, so any moment shows the same screen.
            shot = decode_png(b.element_png('#screen'))
            self.native_run('--timeline', f'{d}/show.tl', '--screenshot', '1', f'{d}/native.png')
            want = decode_png(open(f'{d}/native.png', 'rb').read())
            scale = shot[0] // 320
            bad = [(x, y) for y in range(0, 240 * scale, scale) for x in range(0, 320 * scale, scale)
                   if rgb_at(shot, x, y) != rgb_at(want, x // scale, y // scale)]
            assert not bad, f'{name}: {len(bad)} screen pixels differ from the native screenshot, first at {bad[0]}'
        shutil.rmtree(d, ignore_errors=True)
        print('  a palette PNG and a PNG of 20,480 colours from the file picker show as natively')

    def native_hash_at(self, t_us):
        """The native render's frame hash at show time t, on the grid or off it (the first
        time of a --times list follows every grid frame before it)."""
        with tempfile.NamedTemporaryFile('w', suffix='.txt') as f:
            f.write(f'{t_us}\n')
            f.flush()
            return self.native_run('--times', f.name, '--hashes', '-').decode().split()[0]

    def transport(self):
        b = self.browser
        self.live()
        screen_hash = '(() => { const s = new Uint16Array(Module.HEAPU16.buffer, qv.%s(), 320 * 240);' \
                      'let h = 0; for (let i = 0; i < s.length; i++) h = (h * 31 + s[i]) | 0; return h; })()'
        shown = f'[qv.shownTime(), qv.frameHash(), qv.transport(), {screen_hash % "screen"}]'

        def press(key, until, what, shift=False):
            b.key_up(key, shift)
            return b.wait(f'const s = {shown}; return ({until}) && s', 10, what)

        # Down and Up switch the presentation, as in the native window.
        b.key_up(DOWN)
        b.wait('return Module._qv_with_borders() === 0', 10, 'the pixel-doubled presentation')
        b.key_up(UP)
        b.wait('return Module._qv_with_borders() === 1', 10, 'the bordered presentation')
        t0 = press('p', 's[2] & 1', 'the pause')[0]
        assert b.js('return window.qvLive.sound.playing') is False, 'the sound plays on while paused'
        # Seeks both ways from wherever the clock had the show, then a step back and forth on
        # the grid from the start: each frame is the native render's at its show time.
        grid = [int(k * 1000000 // 60) for k in range(4)]
        moves = [(RIGHT, t0 + 1000000), (PAGE_DOWN, t0 + 11000000), (LEFT, t0 + 10000000),
                 (PAGE_UP, t0), (HOME, 0), ('.', grid[1]), ('.', grid[2]), ('.', grid[3]), (',', grid[2])]
        got = [(key, t, press(key, f's[0] === {t}', f'the key {key!r} to show {t} us')[1]) for key, t in moves]
        native = dict(zip(grid, self.native_run('--length', '0.06', '--hashes', '-').decode().split()))
        for key, t, h in got:
            want = native.get(t) or native.setdefault(t, self.native_hash_at(t))
            assert h == want, f'after {key!r} the frame at {t} us is not the native one'
        # Layer 0 alone on screen: the frame shown changes, the show state does not (a step
        # from there is still the native frame).
        _, h, _, full = press(PAGE_DOWN, f's[0] === {10000000 + grid[2]}', 'a seek to 10 s')
        h_solo = press('0', f's[3] !== {full}', 'the solo of layer 0', shift=True)[1]
        assert h_solo == h, 'soloing a layer changed the frame buffer'
        t_next = press('.', f's[0] > {10000000 + grid[2]}', 'a step while soloed')[0]
        assert b.js('return qv.frameHash()') == self.native_hash_at(t_next), 'a soloed step left the state'
        soloed = b.js(f'return {screen_hash % "screen"}')
        press('0', f's[3] !== {soloed}', 'every layer back', shift=True)
        # The panel is drawn over the canvas only, never into the frame's screen.
        differ = f'{screen_hash % "screen"} !== {screen_hash % "frameScreen"}'
        press(TAB, f's[2] & 4 && {differ}', 'the panel on the canvas, not on the frame\'s screen')
        os.makedirs(self.args.shots, exist_ok=True)
        with open(os.path.join(self.args.shots, 'page-panel.png'), 'wb') as f:
            f.write(b.page_png())
        press(TAB, f'!(s[2] & 4) && !({differ})', 'the panel to go')
        # A loop of one second, played: every frame inside the marks, the start taken again
        # with the sound taken up there.
        a = press('[', 'qv.loopStart() >= 0', 'the loop start')[0]
        press(RIGHT, f's[0] === {a + 1000000}', 'a second ahead')
        press(']', 'qv.loopEnd() >= 0', 'the loop end')
        press('l', 's[2] & 2', 'looping')
        press('p', f'!(s[2] & 1) && s[0] < {a + 1000000}', 'playing again, from the loop start')
        times, end = [], time.time() + 2.5
        while time.time() < end:
            times.append(b.js('return qv.shownTime()'))
            time.sleep(0.05)
        assert all(a <= t < a + 1000000 for t in times), f'a frame outside the loop: {times}'
        assert any(u < t for t, u in zip(times, times[1:])), 'the loop never started again'
        sound = b.js('return window.qvLive.sound')
        assert sound['playing'] and sound['at'] == a, f'the sound is not at the loop start: {sound}'
        # Paused, the button that plays from the start plays.
        press('p', 's[2] & 1', 'the pause')
        b.cmd('POST', f'/element/{b.element("#replay")}/click', {})
        b.wait('return !(qv.transport() & 1) && qv.state() === 2 && qv.shownTime() < 500000', 10,
               'the show playing from its start')
        print(f'  seeks and steps from {t0 / 1e6:.3f} s show the native frames at '
              f'{len(native)} show times; solo, panel and a loop at {a / 1e6:.3f} s behave')

    def checks(self):
        b = self.browser
        # The test mode fails loudly: a timeline it cannot read, a rate or count it cannot use.
        for query, says in [('&timeline=examples/nosuch.tl', 'no such timeline'), ('&fps=0', 'fps=0'),
                            ('&fps=abc', 'fps=abc'), ('&frames=-5', 'frames=-5')]:
            b.go(self.url + '?test' + query)
            b.wait('return window.qvTest && ["done", "error"].includes(window.qvTest.state)', 60, 'the test mode')
            t = b.js('return window.qvTest')
            assert t['state'] == 'error' and says in t['error'], f'?test{query}: {t["state"]} {t["error"]!r}'
        # A shared link whose timeline cannot play: its mistake with the line marked, and the
        # built-in show plays.
        text = 'length 185\nlayer\nclear 0 185 196 none none\nnosuch 0 1 none none none\n'
        z = zlib.compressobj(9, zlib.DEFLATED, -15)
        code = base64.urlsafe_b64encode(z.compress(text.encode()) + z.flush()).decode().rstrip('=')
        self.missing.clear()
        b.go(self.url + '#tl=' + code)
        b.wait('return window.qvLive.presented > 30', 60, 'the live show')
        status, bad, length, editor = b.js(
            'return [document.getElementById("edit-status").textContent,'
            'document.querySelector("#gutter .bad")?.textContent, qv.length(),'
            'document.getElementById("editor").value]')
        assert status.startswith('line 4: ') and 'nosuch' in status and \
            status.endswith('(the built-in show plays instead)'), status
        assert bad == '4' and length == 185000000 and editor == text, (bad, length)
        # Nothing the page asks for is missing. Headless Chromium asks for no icon, so the icon
        # must be one the page carries itself.
        assert not self.missing, f'the page asked for {self.missing}'
        icon = b.js('return document.querySelector("link[rel=icon]")?.href || ""')
        assert icon.startswith('data:image/'), f'the page\'s icon is {icon!r}'
        # The reference wraps its lines.
        wide = b.js('const r = document.getElementById("reference-text"); return r.scrollWidth - r.clientWidth')
        assert wide <= 0, f'the effect reference is {wide} pixels wider than its box'
        print(f'  the test mode fails on a missing timeline and on fps=0, fps=abc, frames=-5; a bad link says '
              f'"{status}"')

    def native_frames(self, text, frames, example=None):
        """The native render's hashes of frames 0 .. frames - 1 of timeline `text` (its relative
        media read beside `example`)."""
        if example:
            base = os.path.join(ROOT, os.path.dirname(example))
            text = re.sub(r'(?m)^(music|frame|picture(?: \d+)?) (?!/)(\S+)',
                          lambda m: f'{m.group(1)} {base}/{m.group(2)}' if m.group(2) != 'none' else m.group(0), text)
        with tempfile.NamedTemporaryFile('w', suffix='.tl') as f:
            f.write(text)
            f.flush()
            return self.native_run('--timeline', f.name, '--length', f'{(frames + 0.5) / 60:.6f}',
                                   '--hashes', '-').decode().split()

    def timeline(self):
        b = self.browser
        self.live()
        b.js('qv.setPaused(1); document.getElementById("timeline").scrollIntoView()')
        outline = 'return tlView.outline'
        text_js = 'return document.getElementById("editor").value'
        blocks = b.js('return [...document.querySelectorAll("#tl-content .block")].map(e => '
                      '[+e.dataset.line, e.textContent.split(" ")[0], +e.dataset.layer, +e.dataset.index])')
        lines = b.js(text_js).split('\n')
        assert len(blocks) == 200, f'{len(blocks)} blocks for the built-in show'
        wrong = [(n, eff) for n, eff, _, _ in blocks if lines[n - 1].split()[0] != eff]
        assert not wrong and len({n for n, *_ in blocks}) == 200, f'blocks not at their lines: {wrong[:3]}'

        def record(layer, i):
            return b.js(f'return tlView.outline.layers[{layer}][{i}]')

        def block_box(line):
            return b.js(f'const r = document.querySelector(\'.block[data-line="{line}"]\').getBoundingClientRect();'
                        'return [r.left, r.right, (r.top + r.bottom) / 2]')

        def applied(before):
            b.wait(f'return window.qvLive.editApplied > {before} && qv.state() === 2', 30, 'the edit to play')

        def page_frames(ks):
            got = []
            for k in ks:
                t = k * 1000000 // 60
                b.js(f'qv.seek({t})')
                got.append(b.wait(f'return qv.shownTime() === {t} && qv.frameHash()', 10, f'the seek to {t}'))
            return got

        def check_drag(what, layer, i, dx, shift=False, example=None):
            """Drags record i of `layer` (what: move, start, end) by dx pixels; only its line's
            times change, and the frames around it are the native render's of the new text."""
            before_text, before = b.js(text_js), record(layer, i)
            left, right, y = block_box(before[0])
            x = {'move': (left + right) // 2, 'start': left + 2, 'end': right - 2}[what]
            n = b.js('return window.qvLive.editApplied')
            b.drag(int(x), int(y), dx, shift)
            applied(n)
            after_text, after = b.js(text_js), record(layer, i)
            old, new = before_text.split('\n'), after_text.split('\n')
            changed = [k for k, (p, q) in enumerate(zip(old, new)) if p != q]
            assert len(old) == len(new) and changed == [before[0] - 1], f'{what}: lines {changed} changed'
            p, q = old[before[0] - 1].split(), new[before[0] - 1].split()
            assert p[0] == q[0] and p[3:] == q[3:], f'{what}: more than the times changed: {q}'
            assert re.sub(r'\S+', '', old[before[0] - 1]) == re.sub(r'\S+', '', new[before[0] - 1]), 'the spacing changed'
            ks = sorted({after[2] * 60 // 1000000 + 1, (after[2] + after[3]) * 30 // 1000000,
                         min(after[3], 60000000) * 60 // 1000000 + 1})
            want = self.native_frames(after_text, ks[-1] + 1, example)
            assert page_frames(ks) == [want[k] for k in ks], f'{what}: frames differ from the native render'
            return before, after

        # The built-in show has no tempo: a record with room on both sides, shown at
        # 40 pixels a second.
        layer, i = next((l, i) for l, recs in enumerate(b.js(outline)['layers']) for i in range(1, len(recs) - 1)
                        if recs[i][2] - recs[i - 1][3] > 3000000 and recs[i + 1][2] - recs[i][3] > 3000000
                        and recs[i][3] < 60000000)
        recs = b.js(outline)['layers'][layer]
        original = b.js(text_js)
        b.js(f'tlView.setScale(40, {recs[i][2] - 8000000})')
        old, new = check_drag('move', layer, i, 60)
        assert new[3] - new[2] == old[3] - old[2] and abs(new[2] - old[2] - 1500000) <= 100000, (old, new)
        old, new = check_drag('start', layer, i, -30)
        assert new[3] == old[3] and abs(new[2] - old[2] + 750000) <= 100000, (old, new)
        old, new = check_drag('end', layer, i, 30)
        assert new[2] == old[2] and abs(new[3] - old[3] - 750000) <= 100000, (old, new)
        prev = record(layer, i - 1)
        old, new = check_drag('move', layer, i, 10 - int(block_box(record(layer, i)[0])[0]))
        assert new[2] == prev[3] and new[3] - new[2] == old[3] - old[2], f'not stopped at the neighbour: {new}'
        # The keys: the record before it selected, then it again, moved a frame later.
        n = b.js('return window.qvLive.editApplied')
        b.keys(LEFT, RIGHT, '.')
        applied(n)
        old, new = new, record(layer, i)
        assert new[2:4] == [next_frame(old[2]), next_frame(old[3])], (old, new)
        # One typed edit among them; then undo all six, byte for byte, and redo one.
        n = b.js('return window.qvLive.editApplied')
        b.js('const e = document.getElementById("editor"); e.value = e.value.replace("length 185", "length 184");'
             'e.dispatchEvent(new Event("input"))')
        applied(n)
        edited = b.js(text_js)
        b.keys(*['z'] * 6, held=[CONTROL])
        b.wait(f'return document.getElementById("editor").value === {json.dumps(original)}', 10,
               'the original text after six undos')
        b.keys(*['z'] * 6, held=[CONTROL, SHIFT])
        assert b.js(text_js) == edited, 'redo did not come back to the last edit'
        # A long run of steps: 150 nudges a frame later and back, undone step by step.
        b.js(f'tlView.select({layer}, {i}, false); document.getElementById("tl-scroll").focus()')
        b.keys(*['.'] * 150)
        t = new[2]
        for _ in range(150):
            t = next_frame(t)
        assert record(layer, i)[2] == t, f'150 nudges took the record from {new[2]} to {record(layer, i)[2]} us'
        n = b.js('return window.qvLive.editApplied')
        b.keys(*['z'] * 150, held=[CONTROL])
        assert b.js(text_js) == edited, '150 undos did not come back to the text before the nudges'
        applied(n)

        # A click on the ruler seeks to the frame under the pointer.
        b.js('tlView.setScale(40, 0)')
        top = b.js('return document.getElementById("tl-scroll").getBoundingClientRect().top')
        for px in (137, 411):
            x0 = b.js('return tlView.clientX(0)')
            b.click(x0 + px, top + 8)
            k = round((int(x0 + px) - x0) / 40 * 60)
            t = k * 1000000 // 60
            h = b.wait(f'return qv.shownTime() === {t} && qv.frameHash()', 10, f'the click to show {t} us')
            assert h == self.native_frames(edited, k + 1)[k], f'the frame at {t} us is not the native one'
        print(f'  200 blocks at their lines; drags of a block, its edges, into its neighbour and a frame '
              f'nudge rewrote line {recs[i][0]} alone and play as natively; six undos restored the text, 150 undid 150 nudges')

        # With a tempo: times snap to beats, or with Shift to the pointer.
        b.go(self.url + '?timeline=examples/pulse.tl')
        b.wait('return window.qvLive.presented > 30 && tlView.outline && tlView.outline.tempo', 60, 'pulse.tl')
        b.js('qv.setPaused(1); document.getElementById("timeline").scrollIntoView(); tlView.setScale(60, 14000000)')
        layer, i = next((l, k) for l, recs in enumerate(b.js(outline)['layers']) for k, r in enumerate(recs)
                        if r[1] == 'stripeblur')
        old, new = check_drag('move', layer, i, 40, example='examples/pulse.tl')
        line = b.js(text_js).split('\n')[old[0] - 1].split()
        assert new[2] - old[2] == 500000 and line[1:3] == ['9:1', '10:1'], f'not snapped to the beat: {line}'
        old, new = check_drag('start', layer, i, 40, shift=True, example='examples/pulse.tl')
        assert abs(new[2] - old[2] - 666667) <= 8334 and new[2] % 500000, f'not moved freely: {new}'
        n = b.js('return window.qvLive.editApplied')
        b.keys(',', held=[SHIFT])
        applied(n)
        line = b.js(text_js).split('\n')[old[0] - 1].split()
        assert line[1:3] == ['9:2', '10:0'], f'Shift+, did not move each time to the beat before: {line}'
        with open(os.path.join(self.args.shots, 'timeline-pulse.png'), 'wb') as f:
            f.write(b.element_png('#timeline'))
        print(f'  pulse.tl: a drag snapped to 9:1, with Shift it went {new[2] - old[2]} us, Shift+, to the beat')

    def tracks(self):
        b = self.browser
        example = 'examples/beats.tl'
        b.go(self.url + '?timeline=' + example)
        b.wait('return window.qvLive.presented > 30 && tlView.outline && tlView.outline.tracks.length', 60, example)
        b.js('qv.setPaused(1); document.getElementById("timeline").scrollIntoView(); tlView.setScale(60, 0)')
        text_js = 'return document.getElementById("editor").value'
        original = b.js(text_js)
        lines = original.split('\n')
        tracks = b.js('return tlView.outline.tracks')
        handles = b.js('return [...document.querySelectorAll("#tl-content .key")].map(e => +e.dataset.line)')
        assert len(tracks) == 7 and len(handles) == sum(len(t[2]) for t in tracks), (len(tracks), len(handles))
        assert all(lines[n - 1].split()[:2] == ['track', t[0]] for t in tracks for n in [t[1]]), 'tracks not at their lines'
        title = next(k for k, t in enumerate(tracks) if t[0] == 'title_x')

        def key_box(ti, ki):
            return b.js(f'const r = document.querySelector(\'.key[data-track="{ti}"][data-key="{ki}"]\')'
                        '.getBoundingClientRect(); return [(r.left + r.right) / 2, (r.top + r.bottom) / 2]')

        def edited(action, what, ti=title):
            """Runs `action`; the text changes in track ti's line alone."""
            before = b.js(text_js)
            n = b.js('return window.qvLive.editApplied')
            action()
            b.wait(f'return window.qvLive.editApplied > {n} && qv.state() === 2', 30, f'the {what} to play')
            after = b.js(text_js)
            old, new = before.split('\n'), after.split('\n')
            changed = [k for k, (p, q) in enumerate(zip(old, new)) if p != q]
            line = tracks[ti][1] - 1
            assert len(old) == len(new) and changed == [line], f'{what}: lines {changed} changed'
            return old[line], new[line]

        def frames_native(ks, what):
            text = b.js(text_js)
            want = self.native_frames(text, max(ks) + 1, example)
            for k in ks:
                t = k * 1000000 // 60
                b.js(f'qv.seek({t})')
                got = b.wait(f'return qv.shownTime() === {t} && qv.frameHash()', 10, f'the seek to {t}')
                assert got == want[k], f'{what}: the frame at {t} us differs from the native render'

        # The title's second key (2:0, 0, step) a beat later (30 px at 60 px/s) and 10 px up.
        x, y = key_box(title, 1)
        old, new = edited(lambda: b.drag(int(x), int(y), 30, dy=-10), 'key drag')
        p, q = old.split(), new.split()
        assert q[5] == '2:1' and float(q[6]) > 0 and p[:5] + p[7:] == q[:5] + q[7:], f'the drag wrote {new}'
        assert re.sub(r'\S+', '', old) == re.sub(r'\S+', '', new), 'the spacing changed'
        key = b.js(f'return tlView.outline.tracks[{title}][2][1]')
        assert key[0] == 4500000 and key[1] == float(q[6]), key
        # Frames while the title moves in, on the moved key, while it holds and as it leaves.
        frames_native([150, 240, 269, 270, 271, 300, 420, 470], 'the key drag')
        # Its shape from step to smooth through the menu of a right-click.
        x, y = key_box(title, 1)
        b.click(x, y, button=2)
        old, new = edited(lambda: b.js('document.querySelector("#tl-menu button[data-shape=\'2\']").click()'), 'shape')
        assert new.split()[7] == 'smooth' and len(new.split()) == len(old.split()), new
        # A key added by a double-click at bar 2 beat 3 (a step key's value: the curve's there).
        lane_y = b.js(f'const k = document.querySelector(\'.key[data-track="{title}"]\').getBoundingClientRect();'
                      'return k.top')
        x3 = b.js('return tlView.clientX(5500000)')
        old, new = edited(lambda: b.click(x3, int(lane_y) + 30, count=2), 'added key')
        keys = b.js(f'return tlView.outline.tracks[{title}][2]')
        assert len(keys) == 5 and keys[2][0] == 5500000 and ' 2:3 ' in new, new
        # The first key selected and deleted: the next takes its place after the name.
        x, y = key_box(title, 0)
        b.click(x, y)
        old, new = edited(lambda: b.keys('\ue017'), 'deleted key')
        assert new.split()[:3] == ['track', 'title_x', '2:1'] and len(new.split()) == len(old.split()) - 3, new
        # Four keys selected (a click, then Shift+click on the fourth) and dragged a beat later together.
        flash = next(k for k, t in enumerate(tracks) if t[0] == 'flash')
        b.js('tlView.setScale(60, 18000000)')
        for ki, held in ((0, []), (3, [SHIFT])):
            x, y = key_box(flash, ki)
            b.click(x, y, held=held)
        x, y = key_box(flash, 0)
        old, new = edited(lambda: b.drag(int(x), int(y), 30), 'group drag', flash)
        assert new.split()[2:15] == ['10:1', '0.7', 'smooth', '10:3', '0', 'step', '11:1', '0.7', 'smooth',
                                     '11:3', '0', 'step', '12:0'], new
        frames_native([60, 200, 300, 330, 400, 605, 630, 660, 700], 'the shape, the added, the deleted and the moved keys')
        with open(os.path.join(self.args.shots, 'timeline-beats.png'), 'wb') as f:
            f.write(b.element_png('#timeline'))
        b.keys(*['z'] * 5, held=[CONTROL])
        assert b.js(text_js) == original, 'five undos did not give back the text'
        print(f'  {len(handles)} keys of 7 tracks at their lines; a key dragged, its shape, a key added, '
              f'one deleted and four moved together rewrote their track lines alone and play as natively; '
              f'undo restored the text')

        # The native program's warnings of a timeline show in the page's message area.
        text = ('length 2\nlayer\ntwirl 0 1 74 none 197\ntwirl 1 2 74 none 197\nlayer\n'
                'addclamp 0 1 196 197 196\n')
        with tempfile.NamedTemporaryFile('w', suffix='.tl') as f:
            f.write(text)
            f.flush()
            err = subprocess.run([f'{self.native}/quorvane', '--render', '--data', f'{self.native}/data',
                                  '--timeline', f.name, '--length', '0.05', '--hashes', os.devnull],
                                 check=True, capture_output=True).stderr.decode()
            native = [re.sub(r'^quorvane: [^:]*:', 'line ', w) for w in err.splitlines() if ': warning: ' in w]
        n = b.js('return window.qvLive.editApplied')
        b.js('const e = document.getElementById("editor"); e.value = arguments[0]; e.dispatchEvent(new Event("input"))',
             text)
        b.wait(f'return window.qvLive.editApplied > {n}', 30, 'the edit with a warning')
        shown = b.js('const s = document.getElementById("edit-status"); return [s.className, s.textContent]')
        assert native and shown[0] == 'warn' and shown[1].split('\n')[1:] == native, (native, shown)
        print(f'  the page shows the native warning "{native[0][:60]}..."')

    def figures(self):
        b = self.browser
        self.live()
        counters = 'const l = window.qvLive; return [l.presented, l.busyMs, l.presentMs]'
        t0, (n0, busy0, present0) = time.time(), b.js(counters)
        time.sleep(5)
        n1, busy1, present1 = b.js(counters)
        fps = (n1 - n0) / (time.time() - t0)
        busy = (busy1 - busy0) / max(1, n1 - n0)
        present = (present1 - present0) / max(1, n1 - n0)
        first = b.js('return window.qvLive.firstFrameMs')
        size = b.js('return performance.getEntriesByType("resource").concat('
                    'performance.getEntriesByType("navigation")).reduce((s, e) => s + e.transferSize, 0)')
        body = b.js('return performance.getEntriesByType("resource").concat('
                    'performance.getEntriesByType("navigation")).reduce((s, e) => s + e.decodedBodySize, 0)')
        with open(os.path.join(self.args.shots, 'page.png'), 'wb') as f:
            f.write(b.page_png())
        first_pass, worst, mean, snaps, interval, mb = b.js('return qv.seekFigures()').split()
        print(f'  seeking: first pass through the show {first_pass} ms, then the slowest seek {worst} ms, '
              f'mean {mean} ms; {snaps} snapshots every {interval} frames, {mb} MB')
        print(f'  load {size / 1e6:.2f} MB on the wire ({body / 1e6:.2f} MB unpacked), first frame '
              f'{first:.0f} ms after navigation, live {fps:.1f} frames/s ({busy:.2f} ms of work a frame, '
              f'{busy - present:.2f} in the engine and {present:.2f} presenting)')


def main():
    p = argparse.ArgumentParser()
    p.add_argument('--web', default=os.path.join(ROOT, 'build-web'))
    p.add_argument('--native', default=os.path.join(ROOT, 'build'))
    p.add_argument('--shots', default=None)
    p.add_argument('--frames', type=int, default=None, help='hash only the first N frames')
    p.add_argument('tests', nargs='*', default=['exact', 'screenshot', 'edit', 'reference', 'pictures',
                                                'transport', 'checks', 'timeline', 'tracks', 'figures'])
    args = p.parse_args()
    args.shots = args.shots or os.path.join(args.web, 'shots')
    run = Run(args)
    failed = []
    try:
        for name in args.tests:
            print(f'-- {name}', flush=True)
            try:
                getattr(run, name)()
            except AssertionError as e:
                print(f'  FAILED: {e}')
                failed.append(name)
    finally:
        run.browser.close()
        run.server.shutdown()
    if failed:
        print('browser tests failed: ' + ' '.join(failed))
        sys.exit(1)
    print('browser tests passed')


if __name__ == '__main__':
    main()
