// qv.js: the page around the show: canvas, keys, sound, the timeline editor,
// the user's pictures, sharing, and the test mode.
//
// URL parameters:
//   ?test              render the show at the fixed step as fast as possible and publish each
//                      frame's hash in window.qvTest (frames=N limits it, fps=N sets the step,
//                      timeline=examples/NAME.tl plays an example instead of the built-in show)
//   #tl=...            a shared timeline: its text, deflated and base64url-encoded
'use strict';

const params = new URLSearchParams(location.search);
const testMode = params.has('test');
const $ = (id) => document.getElementById(id);

// Results of the test mode, read by the browser tests.
window.qvTest = { state: testMode ? 'loading' : 'off', frames: 0, hashes: [], seconds: 0, error: '' };
// The live page's counters, read by the browser tests.
window.qvLive = { state: 'loading', presented: 0, firstFrameMs: -1, editApplied: 0, busyMs: 0 };

const log = [];
var Module = {
    print: (text) => { log.push(text); console.log(text); if (text.startsWith('Fatal Error')) fatal(text); },
    printErr: (text) => { log.push(text); console.warn(text); },
    onRuntimeInitialized: () => (testMode ? runTest() : startPage()),
    onAbort: (what) => fatal('stopped: ' + what),
    // The time the live loop spends on each frame (engine and presentation), for the figures.
    preMainLoop: () => { loopStart = performance.now(); },
    postMainLoop: () => { window.qvLive.busyMs += performance.now() - loopStart; },
};
let loopStart = 0;

function fatal(text) {
    window.qvTest.state = window.qvTest.state === 'off' ? 'off' : 'error';
    window.qvTest.error = text;
    window.qvLive.state = 'error';
    $('message').textContent = text + ' (reload the page to start again)';
}

// The C entry points of web/web_main.cpp.
let qv;
function bindEngine() {
    qv = {
        play: Module.cwrap('qv_play', 'number', ['string', 'string', 'number']),
        error: Module.cwrap('qv_error', 'string', []),
        builtinText: Module.cwrap('qv_builtin_text', 'string', []),
        reference: Module.cwrap('qv_reference', 'string', []),
        live: Module.cwrap('qv_live', null, []),
        key: Module.cwrap('qv_key', null, ['number']),
        state: Module.cwrap('qv_state', 'number', []),
        time: Module.cwrap('qv_time', 'number', []),
        length: Module.cwrap('qv_length', 'number', []),
        screen: Module.cwrap('qv_screen', 'number', []),
        sample: Module.cwrap('qv_sample', 'number', []),
        sampleSize: Module.cwrap('qv_sample_size', 'number', []),
        sampleStart: Module.cwrap('qv_sample_start', 'number', ['number']),
        render: Module.cwrap('qv_render', 'number', ['number', 'number', 'number', 'number']),
        renderFrames: Module.cwrap('qv_render_frames', 'number', ['number']),
    };
}
const PLAYING = 2, ENDED = 3;

// ---- presentation: g_screen (320 x 240, 5-6-5) to the canvas ----
// Each channel widens to 8 bits by repeating its top bits, as the captures do,
// so a saved PNG holds the same pixels as the native program's screenshot.
const canvas = $('screen');
const ctx2d = canvas.getContext('2d', { alpha: false });
const image = ctx2d.createImageData(320, 240);
const image32 = new Uint32Array(image.data.buffer);
const rgba565 = new Uint32Array(65536);
for (let v = 0; v < 65536; v++) {
    const r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    const r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
    rgba565[v] = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0; // ImageData is R, G, B, A in memory
}
Module.qvPresent = () => {
    const screen = new Uint16Array(Module.HEAPU16.buffer, qv.screen(), 320 * 240);
    for (let i = 0; i < 320 * 240; i++) image32[i] = rgba565[screen[i]];
    ctx2d.putImageData(image, 0, 0);
    const live = window.qvLive;
    if (live.presented++ === 0) live.firstFrameMs = performance.now();
};

// Integer scaling keeps every screen pixel a crisp square.
function fitCanvas() {
    const stage = $('stage');
    let w, h;
    if (document.fullscreenElement === stage) {
        w = window.innerWidth; h = window.innerHeight;
    } else {
        const room = Math.max(320, Math.min(window.innerWidth * 0.55, 1280));
        w = room; h = window.innerHeight - 160;
    }
    const f = Math.max(1, Math.floor(Math.min(w / 320, h / 240)));
    canvas.style.width = 320 * f + 'px';
    canvas.style.height = 240 * f + 'px';
}

// ---- test mode ----
function runTest() {
    bindEngine();
    const t = window.qvTest;
    const fps = +(params.get('fps') || 60);
    const file = params.get('timeline');
    let ok;
    if (file) {
        const path = '/' + file.replace(/^\/+/, '');
        ok = qv.play(Module.FS.readFile(path, { encoding: 'utf8' }), path, 0);
    } else {
        ok = qv.play(null, '', 0);
    }
    if (!ok) { t.state = 'error'; t.error = qv.error(); return; }
    const total = Math.min(qv.renderFrames(fps), params.has('frames') ? +params.get('frames') : Infinity);
    const chunk = 256;
    const out = Module._malloc(chunk * 16 + 1);
    let k = 0, busy = 0;
    t.state = 'running';
    t.total = total;
    const step = () => {
        const n = Math.min(chunk, total - k);
        const t0 = performance.now();
        const done = qv.render(k, n, fps, out);
        busy += performance.now() - t0;
        const hex = Module.UTF8ToString(out, done * 16);
        for (let i = 0; i < done; i++) t.hashes.push(hex.substr(i * 16, 16));
        k += done;
        t.frames = k;
        t.seconds = busy / 1000;
        $('time').textContent = `test: ${k} of ${total} frames, ${(k / t.seconds).toFixed(0)} frames/s`;
        if (done === n && k < total) { setTimeout(step, 0); return; }
        Module._free(out);
        Module.qvPresent();
        t.fps = k / t.seconds;
        t.state = 'done';
    };
    step();
}

// ---- the live page ----
const editor = $('editor');
const userFiles = new Map(); // name -> bytes, kept in /user of the engine's file system
let builtinText = '';
let playingText = null; // the text of the show that plays (null: the built-in show)

function startPage() {
    bindEngine();
    builtinText = qv.builtinText();
    $('reference-text').textContent = qv.reference();
    Module.FS.mkdir('/user');
    fitCanvas();
    window.addEventListener('resize', fitCanvas);
    document.addEventListener('fullscreenchange', fitCanvas);
    const shared = location.hash.startsWith('#tl=') ? location.hash.slice(4) : '';
    const begin = (text) => {
        editor.value = text;
        updateGutter(0);
        if (text !== builtinText && qv.play(text, '/user/timeline', 0)) playingText = text;
        else qv.play(null, '', 0);
        if (text !== builtinText && playingText === null) showEditResult(false);
        qv.live();
        window.qvLive.state = 'playing';
        tick();
    };
    if (shared) {
        inflateText(shared).then(begin, () => {
            $('message').textContent = 'the shared link is damaged; playing the built-in show';
            begin(builtinText);
        });
    } else {
        begin(builtinText);
    }
}

function tick() {
    const s = qv.state();
    const t = qv.time() / 1e6, len = qv.length() / 1e6;
    $('time').textContent =
        s === ENDED ? 'the show has ended' : `${t.toFixed(1).padStart(5)} s of ${len.toFixed(0)} s`;
    if (s === ENDED) stopSound();
    requestAnimationFrame(tick);
}

// ---- keys: the native window's keys, acting when released ----
const keySyms = {
    Escape: 27, ' ': 32, ArrowUp: 273, ArrowDown: 274, ArrowRight: 275, ArrowLeft: 276,
    Insert: 277, Home: 278, End: 279, PageUp: 280, PageDown: 281, Enter: 13, Backspace: 8, Tab: 9,
};
function keySym(e) {
    if (e.key in keySyms) return keySyms[e.key];
    if (e.key.length === 1) return e.key.toLowerCase().charCodeAt(0); // letters, digits, signs
    return 0;
}
function inEditor(e) {
    return e.target === editor || e.target.tagName === 'INPUT';
}
document.addEventListener('keydown', (e) => {
    startSound();
    if (!inEditor(e) && keySym(e) && !e.ctrlKey && !e.metaKey && !e.altKey) e.preventDefault();
});
document.addEventListener('keyup', (e) => {
    if (testMode || !qv || inEditor(e) || e.ctrlKey || e.metaKey || e.altKey) return;
    const sym = keySym(e);
    if (sym) qv.key(sym);
});

// ---- sound: the scaled sample through Web Audio, joined at the show time ----
let audio = null, source = null, soundBuffer = null;
function startSound() {
    if (testMode || !qv || qv.state() !== PLAYING || source) return;
    if (!audio) audio = new AudioContext();
    audio.resume();
    if (!soundBuffer) {
        // Whole device buffers only: a last piece shorter than one is never played.
        const size = qv.sampleSize() - (qv.sampleSize() % 1024);
        const bytes = new Int8Array(Module.HEAP8.buffer, qv.sample(), size);
        soundBuffer = audio.createBuffer(1, Math.max(size, 1), 11025);
        const ch = soundBuffer.getChannelData(0);
        for (let i = 0; i < size; i++) ch[i] = bytes[i] / 128;
    }
    const from = qv.sampleStart(qv.time());
    if (from >= soundBuffer.length) return;
    source = audio.createBufferSource();
    source.buffer = soundBuffer;
    source.connect(audio.destination);
    source.start(0, from / 11025);
    $('sound-note').textContent = 'Sound on.';
}
function stopSound() {
    if (source) { source.stop(); source = null; }
}
document.addEventListener('pointerdown', startSound);

// ---- buttons ----
$('fullscreen').onclick = () => $('stage').requestFullscreen();
$('png').onclick = () => {
    const t = qv ? (qv.time() / 1e6).toFixed(3) : '0';
    canvas.toBlob((blob) => download(blob, `quorvane-${t}s.png`), 'image/png');
};
$('replay').onclick = () => {
    stopSound();
    if (playingText !== null ? qv.play(playingText, '/user/timeline', 0) : qv.play(null, '', 0)) {
        setTimeout(startSound, 50);
    }
};
$('share').onclick = async () => {
    const link = location.origin + location.pathname + '#tl=' + (await deflateText(editor.value));
    history.replaceState(null, '', link);
    $('share-out').textContent = link;
    try { await navigator.clipboard.writeText(link); $('share-out').textContent += '  (copied)'; } catch (e) { /* no clipboard */ }
};
function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.click();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

// ---- timeline text in a link: deflate-raw, then base64url ----
async function deflateText(text) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    let bin = '';
    for (const b of bytes) bin += String.fromCharCode(b);
    return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
async function inflateText(code) {
    const bin = atob(code.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    return await new Response(stream).text();
}

// ---- the editor: applied after a pause in typing, at the current show time ----
let editTimer = 0;
editor.addEventListener('input', () => {
    clearTimeout(editTimer);
    updateGutter(0);
    editTimer = setTimeout(applyEdit, 600);
});
editor.addEventListener('scroll', () => { $('gutter').scrollTop = editor.scrollTop; });
function applyEdit() {
    const text = editor.value;
    const at = qv.state() === PLAYING ? qv.time() : 0;
    const ok = text === builtinText ? qv.play(null, '', at) : qv.play(text, '/user/timeline', at);
    if (ok) {
        playingText = text === builtinText ? null : text;
        window.qvLive.editApplied++;
    }
    showEditResult(ok);
}
function showEditResult(ok) {
    const status = $('edit-status');
    if (ok) {
        status.className = 'good';
        status.textContent = 'playing this timeline';
        updateGutter(0);
        return;
    }
    const msg = qv.error().replace(/^\/user\/timeline:/, 'line ');
    const m = /^line (\d+)/.exec(msg);
    status.className = 'bad';
    status.textContent = msg + ' (the show before the edit plays on)';
    updateGutter(m ? +m[1] : 0);
}
function updateGutter(badLine) {
    const n = editor.value.split('\n').length;
    const gutter = $('gutter');
    let html = '';
    for (let i = 1; i <= n; i++) html += i === badLine ? `<span class="bad">${i}</span>\n` : i + '\n';
    gutter.innerHTML = html;
    gutter.scrollTop = editor.scrollTop;
}

// ---- the user's pictures: file picker and drag and drop, stored in /user ----
function addFiles(files) {
    for (const f of files) {
        const name = f.name.replace(/[^A-Za-z0-9._-]/g, '_');
        f.arrayBuffer().then((buf) => {
            Module.FS.writeFile('/user/' + name, new Uint8Array(buf));
            userFiles.set(name, buf.byteLength);
            const list = $('file-list');
            list.textContent = '';
            for (const [n, size] of userFiles) {
                const li = document.createElement('li');
                li.textContent = `${n} (${size} bytes)`;
                list.appendChild(li);
            }
        });
    }
}
$('picker').addEventListener('change', (e) => addFiles(e.target.files));
document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dragging'); });
document.addEventListener('dragleave', (e) => { if (!e.relatedTarget) document.body.classList.remove('dragging'); });
document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    if (qv) addFiles(e.dataTransfer.files);
});
