// qv.js: the page around the show: canvas, keys, sound, the timeline editor,
// the user's pictures, sharing, and the test mode.
//
// URL parameters:
//   ?test              render the show at the fixed step as fast as possible and publish each
//                      frame's hash in window.qvTest (frames=N limits it, fps=N sets the step,
//                      timeline=examples/NAME.tl plays an example instead of the built-in show);
//                      a parameter it cannot use or a timeline it cannot read ends it in 'error'
//   ?timeline=examples/NAME.tl   the live page opens an example in the editor
//   #tl=...            a shared timeline: its text, deflated and base64url-encoded
'use strict';

const params = new URLSearchParams(location.search);
const testMode = params.has('test');
const $ = (id) => document.getElementById(id);

// Results of the test mode, read by the browser tests.
window.qvTest = { state: testMode ? 'loading' : 'off', frames: 0, hashes: [], seconds: 0, error: '' };
// The live page's counters, read by the browser tests.
// sound: whether the soundtrack plays, and the show time it was last taken up at.
window.qvLive = { state: 'loading', presented: 0, firstFrameMs: -1, editApplied: 0, busyMs: 0, presentMs: 0, filesAdded: 0,
    sound: { playing: false, at: -1 } };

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

// The engine is built with WebAssembly SIMD (Chrome and Edge 91, Firefox 89, Safari 16.4 and
// later have it): a browser without it is told so instead of failing to compile the engine.
const SIMD_PROBE = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
    10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]); // i8x16.splat, i8x16.popcnt
if (!WebAssembly.validate(SIMD_PROBE)) fatal('this browser has no WebAssembly SIMD, which the engine needs');

// The C entry points of web/web_main.cpp.
let qv;
function bindEngine() {
    qv = {
        play: Module.cwrap('qv_play', 'number', ['string', 'string', 'number']),
        error: Module.cwrap('qv_error', 'string', []),
        warnings: Module.cwrap('qv_warnings', 'string', []),
        builtinText: Module.cwrap('qv_builtin_text', 'string', []),
        reference: Module.cwrap('qv_reference', 'string', []),
        live: Module.cwrap('qv_live', null, []),
        key: Module.cwrap('qv_key', null, ['string', 'number']),
        state: Module.cwrap('qv_state', 'number', []),
        time: Module.cwrap('qv_time', 'number', []),
        length: Module.cwrap('qv_length', 'number', []),
        transport: Module.cwrap('qv_transport', 'number', []),
        setPaused: Module.cwrap('qv_set_paused', null, ['number']),
        loopStart: Module.cwrap('qv_loop_start', 'number', []),
        loopEnd: Module.cwrap('qv_loop_end', 'number', []),
        frameHash: Module.cwrap('qv_frame_hash', 'string', []),
        shownTime: Module.cwrap('qv_shown_time', 'number', []),
        screen: Module.cwrap('qv_screen', 'number', []),
        frameScreen: Module.cwrap('qv_frame_screen', 'number', []),
        sample: Module.cwrap('qv_sample', 'number', []),
        sampleSize: Module.cwrap('qv_sample_size', 'number', []),
        sampleStart: Module.cwrap('qv_sample_start', 'number', ['number']),
        sampleRate: Module.cwrap('qv_sample_rate', 'number', []),
        sampleChannels: Module.cwrap('qv_sample_channels', 'number', []),
        sampleBits: Module.cwrap('qv_sample_bits', 'number', []),
        render: Module.cwrap('qv_render', 'number', ['number', 'number', 'number', 'number']),
        renderFrames: Module.cwrap('qv_render_frames', 'number', ['number']),
        seekFigures: Module.cwrap('qv_seek_figures', 'string', []),
        outline: Module.cwrap('qv_outline', 'string', ['string']),
        current: Module.cwrap('qv_current', 'string', []),
        seek: Module.cwrap('qv_seek', null, ['number']),
    };
}
const PLAYING = 2, ENDED = 3;
const PAUSED = 1, LOOPING = 2; // bits of qv.transport()

// ---- presentation: g_screen (320 x 240, 5-6-5) to the canvas ----
// Each channel widens to 8 bits by repeating its top bits, as the captures do,
// so a saved PNG holds the same pixels as the native program's screenshot.
const canvas = $('screen');
const ctx2d = canvas.getContext('2d', { alpha: false });
const image = ctx2d.createImageData(320, 240);
const rgba565 = new Uint32Array(65536);
for (let v = 0; v < 65536; v++) {
    const r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    const r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
    rgba565[v] = (0xff000000 | (b << 16) | (g << 8) | r) >>> 0; // ImageData is R, G, B, A in memory
}
function screenToImage(ptr, target) {
    const screen = new Uint16Array(Module.HEAPU16.buffer, ptr, 320 * 240);
    const out = new Uint32Array(target.data.buffer);
    for (let i = 0; i < 320 * 240; i++) out[i] = rgba565[screen[i]];
}
Module.qvPresent = () => {
    const t0 = performance.now();
    screenToImage(qv.screen(), image);
    ctx2d.putImageData(image, 0, 0);
    const live = window.qvLive;
    live.presentMs += performance.now() - t0;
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
        w = room; h = window.innerHeight - 120 - 220; // room for the head of the timeline view under it
    }
    const f = Math.max(1, Math.floor(Math.min(w / 320, h / 240)));
    canvas.style.width = 320 * f + 'px';
    canvas.style.height = 240 * f + 'px';
}

// ---- test mode ----
// A whole number lo..hi given as a URL parameter, or its default when the parameter is absent.
function wholeParam(name, fallback, lo, hi) {
    if (!params.has(name)) return fallback;
    const v = params.get(name);
    if (!/^[0-9]+$/.test(v) || +v < lo || +v > hi) throw new Error(`${name}=${v}: must be a whole number from ${lo} to ${hi}`);
    return +v;
}

async function runTest() {
    const t = window.qvTest;
    try {
        await startTest(t);
    } catch (e) {
        t.state = 'error';
        t.error = e.message || String(e);
        $('time').textContent = 'test: ' + t.error;
    }
}

async function startTest(t) {
    bindEngine();
    const fps = wholeParam('fps', 60, 1, 100000);
    const frames = wholeParam('frames', Infinity, 0, 2 ** 31);
    const file = params.get('timeline');
    if (file) await decodeExampleMedia();
    let ok;
    if (file) {
        const path = '/' + file.replace(/^\/+/, '');
        ok = qv.play(readTimeline(path), path, 0);
    } else {
        ok = qv.play(null, '', 0);
    }
    if (!ok) throw new Error(qv.error());
    const total = Math.min(qv.renderFrames(fps), frames);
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

// A timeline file of the page's package (the examples), or an error naming it.
function readTimeline(path) {
    try {
        return Module.FS.readFile(path, { encoding: 'utf8' });
    } catch (e) {
        throw new Error(`${path.slice(1)}: no such timeline (the page has ${exampleNames().map((n) => 'examples/' + n).join(', ')})`);
    }
}
function exampleNames() {
    try {
        return Module.FS.readdir('/examples').filter((n) => n.endsWith('.tl')).sort();
    } catch (e) {
        return [];
    }
}

// ---- the live page ----
const editor = $('editor');
const userFiles = new Map(); // name -> { size, message }, the file kept in /user
let builtinText = '';
let playingText = null; // the text of the show that plays (null: the built-in show)
// The name of the editor's timeline for the engine: relative picture and music names are read
// beside it (an example's own media sit beside the examples).
let timelinePath = '/user/timeline';

function startPage() {
    bindEngine();
    builtinText = qv.builtinText();
    $('reference-text').textContent = qv.reference();
    Module.FS.mkdir('/user');
    fitCanvas();
    window.addEventListener('resize', fitCanvas);
    document.addEventListener('fullscreenchange', fitCanvas);
    const shared = location.hash.startsWith('#tl=') ? location.hash.slice(4) : '';
    const example = params.get('timeline');
    // A text that cannot play leaves its mistake on screen, with its line marked, and the
    // built-in show plays instead.
    const begin = (text) => {
        setEditorText(text, true);
        let failed = '';
        if (text !== builtinText) {
            if (play(text, 0)) playingText = text;
            else failed = qv.error();
        }
        if (playingText === null) play(null, 0);
        if (failed) showEditResult(false, failed, 'the built-in show plays instead');
        qv.live();
        window.qvLive.state = 'playing';
        tick();
    };
    fillExamples();
    if (shared) {
        inflateText(shared).then(begin, () => {
            $('message').textContent = 'the shared link is damaged; playing the built-in show';
            begin(builtinText);
        });
    } else if (example) {
        openExample(example.replace(/^\/*(examples\/)?/, '')).then(() => {
            qv.live();
            window.qvLive.state = 'playing';
            tick();
        });
    } else {
        begin(builtinText);
    }
}

// The examples menu: each example's text in the editor, played with its own pictures and
// music (fetched the first time).
function fillExamples() {
    const menu = $('examples');
    for (const n of exampleNames()) {
        const o = document.createElement('option');
        o.value = n;
        o.textContent = 'examples/' + n;
        menu.appendChild(o);
    }
    menu.onchange = () => (menu.value ? openExample(menu.value) : openBuiltin());
}
let exampleMedia = null;
async function openExample(name) {
    let text;
    try {
        text = readTimeline('/examples/' + name);
    } catch (e) {
        $('message').textContent = e.message + '; playing the built-in show';
        return openBuiltin();
    }
    exampleMedia = exampleMedia || decodeExampleMedia();
    await exampleMedia;
    $('examples').value = name;
    timelinePath = '/examples/' + name;
    setEditorText(text, true);
    playingText = null;
    if (play(text, 0)) playingText = text;
    else play(null, 0);
    showEditResult(playingText !== null, qv.error(), 'the built-in show plays instead');
}
function openBuiltin() {
    $('examples').value = '';
    timelinePath = '/user/timeline';
    setEditorText(builtinText, true);
    playingText = null;
    play(null, 0);
    showEditResult(true);
}

let shownTime = '';
function tick() {
    const s = qv.state(), tr = qv.transport();
    const t = qv.time() / 1e6, len = qv.length() / 1e6;
    // Written only when it changes (ten times a second), so the page is not laid out and
    // painted again on every frame for the same text.
    let text = s === ENDED ? 'the show has ended' : `${t.toFixed(tr & PAUSED ? 3 : 1).padStart(5)} s of ${len.toFixed(0)} s`;
    if (s !== ENDED) {
        if (tr & PAUSED) text += ', paused';
        const a = qv.loopStart(), b = qv.loopEnd();
        if (a >= 0 || b >= 0) {
            const mark = (v) => (v >= 0 ? (v / 1e6).toFixed(2) : '?');
            text += `, loop ${mark(a)} to ${mark(b)} s ${tr & LOOPING ? 'on' : 'off'}`;
        }
    }
    if (text !== shownTime) $('time').textContent = shownTime = text;
    if (s === ENDED) stopSound();
    else if (audio && !source) startSound();
    if (window.tlView) tlView.follow();
    requestAnimationFrame(tick);
}

// ---- keys: the native window's keys, acting when released ----
// Named as in key recordings, by the key's place (e.code), so that Shift+3 is the 3 key with
// Shift whatever the keyboard's layout puts on it. The engine ignores the names it has no
// use for.
const keyNames = {
    Escape: 'esc', Space: 'space', ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left',
    ArrowRight: 'right', PageUp: 'pageup', PageDown: 'pagedown', Home: 'home', Tab: 'tab',
    Comma: ',', Period: '.', BracketLeft: '[', BracketRight: ']', Minus: '-',
};
function keyName(e) {
    if (/^Key[A-Z]$/.test(e.code)) return e.code.slice(3).toLowerCase();
    if (/^Digit[0-9]$/.test(e.code)) return e.code.slice(5);
    return keyNames[e.code] || '';
}
function inEditor(e) {
    return e.target === editor || e.target.tagName === 'INPUT' || e.target.tagName === 'SELECT' ||
        (window.tlView && tlView.takesKey(e));
}
document.addEventListener('keydown', (e) => {
    startSound();
    if (!inEditor(e) && keyName(e) && !e.ctrlKey && !e.metaKey && !e.altKey) e.preventDefault();
});
document.addEventListener('keyup', (e) => {
    if (testMode || !qv || inEditor(e) || e.ctrlKey || e.metaKey || e.altKey) return;
    const name = keyName(e);
    if (name) qv.key(name, e.shiftKey ? 1 : 0);
});

// ---- sound: the soundtrack through Web Audio, joined at the show time ----
// The built-in sample (signed bytes, scaled) or the timeline's music (16-bit), as the
// device would be fed it. A new show drops the buffer; tick() starts the new one once the
// show plays, if the page has sound on.
let audio = null, source = null, soundBuffer = null, soundFrameBytes = 1;
function makeSoundBuffer() {
    const rate = qv.sampleRate(), channels = qv.sampleChannels(), bits = qv.sampleBits();
    soundFrameBytes = channels * bits / 8;
    let frames = Math.floor(qv.sampleSize() / soundFrameBytes);
    // Whole device buffers of the built-in sample only: its last piece is never played.
    if (bits === 8) frames -= frames % 1024;
    const samples = bits === 8 ? new Int8Array(Module.HEAP8.buffer, qv.sample(), frames * channels)
        : new Int16Array(Module.HEAP8.buffer, qv.sample(), frames * channels);
    const full = bits === 8 ? 128 : 32768;
    soundBuffer = audio.createBuffer(channels, Math.max(frames, 1), rate);
    for (let ch = 0; ch < channels; ch++) {
        const out = soundBuffer.getChannelData(ch);
        for (let i = 0; i < frames; i++) out[i] = samples[i * channels + ch] / full;
    }
}
function startSound() {
    if (testMode || !qv) return;
    if (!audio) audio = new AudioContext(); // allowed from the first click or key
    audio.resume();
    if (qv.state() !== PLAYING || source || qv.transport() & PAUSED) return;
    if (!soundBuffer) makeSoundBuffer();
    const from = qv.sampleStart(qv.time()) / soundFrameBytes;
    if (from >= soundBuffer.length) return;
    source = audio.createBufferSource();
    source.buffer = soundBuffer;
    source.connect(audio.destination);
    source.start(0, from / soundBuffer.sampleRate);
    window.qvLive.sound = { playing: true, at: qv.time() };
    $('sound-note').textContent = 'Sound on.';
}
function stopSound() {
    if (source) { source.stop(); source = null; }
    window.qvLive.sound.playing = false;
}
// The transport moved the show (a seek, a step, the loop, a resume) or paused it: the sound
// is taken up again at the frame shown, or stops.
Module.qvSoundMoved = () => {
    stopSound();
    if (audio) startSound();
};
Module.qvSoundPaused = (paused) => {
    if (paused) stopSound();
    else if (audio && !source) startSound();
};
// Starts the show in `text` (null: the built-in one) at show time `at`; its sound follows.
function play(text, at) {
    const ok = text === null ? qv.play(null, '', at) : qv.play(text, timelinePath, at);
    if (ok) {
        stopSound();
        soundBuffer = null;
        if (window.tlView) tlView.showStarted();
    }
    return ok;
}
document.addEventListener('pointerdown', startSound);

// ---- buttons ----
$('fullscreen').onclick = () => $('stage').requestFullscreen();
// The frame's screen without the panel, as the native screenshot holds it.
$('png').onclick = () => {
    if (!qv) return;
    const t = (qv.time() / 1e6).toFixed(3);
    const c = document.createElement('canvas');
    c.width = 320; c.height = 240;
    const pic = c.getContext('2d').createImageData(320, 240);
    screenToImage(qv.frameScreen(), pic);
    c.getContext('2d').putImageData(pic, 0, 0);
    c.toBlob((blob) => download(blob, `quorvane-${t}s.png`), 'image/png');
};
$('replay').onclick = () => {
    if (play(playingText, 0)) qv.setPaused(0);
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
// One history holds every change of the text, typed or made in the timeline view: a pause in
// typing closes a step, as does each change in the view. Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y)
// go through it anywhere on the page, the editor included.
const HISTORY_STEPS = 500;
const history = { texts: [''], at: 0 };
let editTimer = 0;
editor.addEventListener('input', () => {
    clearTimeout(editTimer);
    updateGutter(0);
    if (window.tlView) tlView.textChanged();
    editTimer = setTimeout(applyEdit, 600);
});
editor.addEventListener('scroll', () => {
    $('gutter').scrollTop = editor.scrollTop;
    placeLineMark();
});
// The text as a new step of the history (fresh: the history starts again with it).
function remember(text, fresh) {
    if (fresh) {
        history.texts = [text];
        history.at = 0;
        return;
    }
    if (text === history.texts[history.at]) return;
    history.texts.length = history.at + 1;
    history.texts.push(text);
    if (history.texts.length > HISTORY_STEPS + 1) history.texts.shift();
    history.at = history.texts.length - 1;
}
// Puts `text` in the editor as one step of the history; it applies after a short pause (a
// key held down to nudge a record applies once it is let go). Fresh: a new history that starts
// with this text, which the caller plays.
const VIEW_EDIT_PAUSE_MS = 200;
function setEditorText(text, fresh) {
    clearTimeout(editTimer);
    editor.value = text;
    remember(text, fresh);
    updateGutter(0);
    if (window.tlView) tlView.textChanged();
    if (!fresh) editTimer = setTimeout(applyEdit, VIEW_EDIT_PAUSE_MS);
}
function undoRedo(step) {
    // Typing not yet applied is a step of its own.
    if (editor.value !== history.texts[history.at]) {
        clearTimeout(editTimer);
        remember(editor.value, false);
    }
    const to = history.at + step;
    if (to < 0 || to >= history.texts.length) return false;
    history.at = to;
    const keep = editor.selectionStart;
    editor.value = history.texts[to];
    editor.selectionStart = editor.selectionEnd = Math.min(keep, editor.value.length);
    updateGutter(0);
    if (window.tlView) tlView.textChanged();
    clearTimeout(editTimer);
    editTimer = setTimeout(applyEdit, VIEW_EDIT_PAUSE_MS);
    return true;
}
document.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey || e.target.tagName === 'INPUT') return;
    const k = e.key.toLowerCase();
    if (k === 'z' || k === 'y') {
        e.preventDefault();
        undoRedo(k === 'y' || e.shiftKey ? 1 : -1);
    }
}, true);
function applyEdit() {
    clearTimeout(editTimer);
    const text = editor.value;
    remember(text, false);
    const at = qv.state() === PLAYING ? qv.time() : 0;
    const ok = play(text === builtinText ? null : text, at);
    if (ok) {
        playingText = text === builtinText ? null : text;
        window.qvLive.editApplied++;
    }
    showEditResult(ok);
}
// The message of a mistake names its line; `then` says what plays meanwhile.
function showEditResult(ok, error = qv.error(), then = 'the show before the edit plays on') {
    const status = $('edit-status');
    const lineOf = (m) => (m.startsWith(timelinePath + ':') ? 'line ' + m.slice(timelinePath.length + 1) : m);
    if (ok) {
        // Set-ups that show nothing (the native program's warnings): the show plays anyway.
        const warnings = qv.warnings().split('\n').filter((w) => w).map(lineOf);
        status.className = warnings.length ? 'warn' : 'good';
        status.textContent = warnings.length ? `playing this timeline, with ${warnings.length === 1 ? 'a warning' :
            warnings.length + ' warnings'}:\n` + warnings.join('\n') : 'playing this timeline';
        updateGutter(0);
        return;
    }
    const msg = lineOf(error);
    const m = /^line (\d+)/.exec(msg);
    status.className = 'bad';
    status.textContent = `${msg} (${then})`;
    updateGutter(m ? +m[1] : 0);
}
// Marks the line of a mistake, and the line of the record selected in the timeline view (in
// the gutter, and behind the text, which shows no selection while it has no focus).
let markedLine = 0;
function placeLineMark() {
    const mark = $('line-mark');
    mark.hidden = !markedLine;
    if (!markedLine) return;
    const lh = parseFloat(getComputedStyle(editor).lineHeight) || 18;
    mark.style.top = editor.offsetTop + parseFloat(getComputedStyle(editor).paddingTop) +
        (markedLine - 1) * lh - editor.scrollTop + 'px';
    mark.style.height = lh + 'px';
    mark.style.left = editor.offsetLeft + 'px';
    mark.style.width = editor.clientWidth + 'px';
}
function updateGutter(badLine, selLine = 0) {
    markedLine = selLine;
    placeLineMark();
    const n = editor.value.split('\n').length;
    const gutter = $('gutter');
    let html = '';
    for (let i = 1; i <= n; i++) {
        const cls = (i === badLine ? 'bad ' : '') + (i === selLine ? 'sel' : '');
        html += cls ? `<span class="${cls.trim()}">${i}</span>\n` : i + '\n';
    }
    gutter.innerHTML = html;
    gutter.scrollTop = editor.scrollTop;
}

// ---- the user's pictures and music: decoded by the browser, handed to the engine ----
// Each file goes into /user of the engine's file system as it is, and its decoding to the
// engine (qv_add_picture, qv_add_music), which finds it again by the file's bytes.
const decodedMedia = new Map(); // path -> promise of the message ('' when it can be used)

function mediaKind(bytes) {
    const tag = String.fromCharCode(...bytes.subarray(0, 4));
    if (bytes[0] === 0x89 && tag.slice(1) === 'PNG') return 'png';
    return tag === 'RIFF' || tag === 'fLaC' || tag === 'OggS' ? 'music' : '';
}

// Copies bytes into the engine's memory for the length of fn(pointer).
function withHeap(bytes, fn) {
    const ptr = Module._malloc(Math.max(1, bytes.length));
    Module.HEAPU8.set(bytes, ptr);
    try { return fn(ptr); } finally { Module._free(ptr); }
}

async function inflate(parts, format) {
    const stream = new Blob(parts).stream().pipeThrough(new DecompressionStream(format));
    return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A palette PNG decoded index for index, as the native decoder keeps it (a browser's image
// decoder gives colours only). Null for any other kind, which the browser decodes.
async function decodePalettePng(bytes) {
    const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let w = 0, h = 0, depth = 0, type = -1, interlace = 0, plte = null, trns = null;
    const idat = [];
    for (let pos = 8; pos + 12 <= bytes.length;) {
        const size = dv.getUint32(pos), kind = String.fromCharCode(...bytes.subarray(pos + 4, pos + 8));
        const data = bytes.subarray(pos + 8, pos + 8 + size);
        if (kind === 'IHDR') {
            w = dv.getUint32(pos + 8); h = dv.getUint32(pos + 12);
            depth = bytes[pos + 16]; type = bytes[pos + 17]; interlace = bytes[pos + 20];
        } else if (kind === 'PLTE') plte = data;
        else if (kind === 'tRNS') trns = data;
        else if (kind === 'IDAT') idat.push(data);
        else if (kind === 'IEND') break;
        pos += 12 + size;
    }
    if (type !== 3 || interlace !== 0) return null;
    if (!plte || ![1, 2, 4, 8].includes(depth)) throw new Error('damaged palette PNG');
    const raw = await inflate(idat, 'deflate');
    const stride = Math.ceil(w * depth / 8);
    if (raw.length < h * (stride + 1)) throw new Error('the picture data ends early');
    const px = new Uint8Array(w * h);
    let prev = new Uint8Array(stride), line = new Uint8Array(stride);
    for (let y = 0; y < h; y++) {
        const f = raw[y * (stride + 1)], row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; i++) {
            const a = i ? line[i - 1] : 0, b = prev[i], c = i ? prev[i - 1] : 0;
            let p = 0;
            if (f === 1) p = a;
            else if (f === 2) p = b;
            else if (f === 3) p = (a + b) >> 1;
            else if (f === 4) {
                const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
                p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            } else if (f !== 0) throw new Error('unknown row filter ' + f);
            line[i] = (row[i] + p) & 255;
        }
        const mask = (1 << depth) - 1;
        for (let x = 0; x < w; x++) {
            const bit = x * depth;
            px[y * w + x] = (line[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
        }
        [prev, line] = [line, prev];
    }
    // The palette drawn over black by each entry's transparency, as the native decoder does.
    const pal = new Uint8Array(768);
    for (let i = 0; i < Math.min(256, plte.length / 3); i++) {
        const alpha = trns && i < trns.length ? trns[i] : 255;
        for (let k = 0; k < 3; k++) pal[i * 3 + k] = Math.floor((plte[i * 3 + k] * alpha + 127) / 255);
    }
    return { w, h, indexed: 1, px, pal };
}

// Any other PNG through the browser's decoder, exact for opaque pixels: no colour
// management, no premultiplied alpha.
async function decodeOtherPng(bytes) {
    const bitmap = await createImageBitmap(new Blob([bytes]),
        { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    const c = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    c.drawImage(bitmap, 0, 0);
    const px = new Uint8Array(c.getImageData(0, 0, bitmap.width, bitmap.height).data.buffer);
    return { w: bitmap.width, h: bitmap.height, indexed: 0, px, pal: new Uint8Array(768) };
}

async function addPicture(name, bytes) {
    let p = null, why = '';
    try {
        p = (await decodePalettePng(bytes)) || (await decodeOtherPng(bytes));
    } catch (e) {
        why = 'damaged or unsupported PNG (' + (e.message || e) + ')';
    }
    return withHeap(bytes, (file) => withHeap(p ? p.px : [], (px) => withHeap(p ? p.pal : [], (pal) =>
        Module.ccall('qv_add_picture', 'string',
            ['number', 'number', 'string', 'number', 'number', 'number', 'number', 'number', 'string'],
            [file, bytes.length, name, p ? p.w : 0, p ? p.h : 0, p ? p.indexed : 0, px, pal, why]))));
}

// Rate and channels from the file's header: Web Audio decodes at the rate of its context,
// so the context must have the file's own rate for the samples to stay as they are.
function musicFormat(bytes) {
    const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const tag = (at, n) => String.fromCharCode(...bytes.subarray(at, at + n));
    if (tag(0, 4) === 'RIFF' && tag(8, 4) === 'WAVE') {
        for (let pos = 12; pos + 8 <= bytes.length; pos += 8 + dv.getUint32(pos, true) + (dv.getUint32(pos, true) & 1)) {
            if (tag(pos, 4) === 'fmt ') return { channels: dv.getUint16(pos + 10, true), rate: dv.getUint32(pos + 12, true) };
        }
    } else if (tag(0, 4) === 'fLaC' && bytes.length > 21) {
        return { rate: (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4), channels: ((bytes[20] >> 1) & 7) + 1 };
    } else if (tag(0, 4) === 'OggS' && bytes.length > 27) {
        const at = 27 + bytes[26];
        if (tag(at + 1, 6) === 'vorbis') return { channels: bytes[at + 11], rate: dv.getUint32(at + 12, true) };
    }
    throw new Error('not a WAV, FLAC or Ogg Vorbis file');
}

async function addMusic(name, bytes) {
    let pcm = new Int16Array(0), rate = 0, channels = 0, frames = 0, why = '';
    try {
        ({ rate, channels } = musicFormat(bytes));
        if (channels < 1 || channels > 2) throw new Error(channels + ' channels; music must be mono or stereo');
        if (rate < 8000 || rate > 192000) throw new Error(rate + ' samples a second; music must have 8000 to 192000');
        const context = new OfflineAudioContext(channels, 1, rate);
        const buffer = await context.decodeAudioData(bytes.slice().buffer);
        frames = buffer.length;
        pcm = new Int16Array(frames * channels);
        // The integer samples of the file: 16-bit ones exactly, wider ones cut to their top
        // 16 bits as the native reader does.
        for (let ch = 0; ch < channels; ch++) {
            const data = buffer.getChannelData(Math.min(ch, buffer.numberOfChannels - 1));
            for (let i = 0; i < frames; i++) pcm[i * channels + ch] = Math.max(-32768, Math.min(32767, Math.floor(data[i] * 32768)));
        }
    } catch (e) {
        why = 'cannot be decoded: ' + (e.message || e);
    }
    withHeap(bytes, (file) => withHeap(new Uint8Array(pcm.buffer), (p) =>
        Module.ccall('qv_add_music', null, ['number', 'number', 'number', 'number', 'number', 'number', 'string'],
            [file, bytes.length, rate, channels, frames, p, why])));
    return why ? name + ': ' + why : '';
}

// Hands one file's decoding to the engine; resolves to '' or the message for the page.
function decodeMedia(path, bytes) {
    const name = path.slice(path.lastIndexOf('/') + 1);
    const kind = mediaKind(bytes);
    const done = kind === 'png' ? addPicture(name, bytes) : kind === 'music' ? addMusic(name, bytes) : Promise.resolve('');
    decodedMedia.set(path, done);
    return done;
}

// The examples' own pictures and music, fetched from beside the page (they are not in its
// data package, which the built-in show does without).
async function decodeExampleMedia() {
    const dir = 'examples/media/';
    const fetchOk = async (path) => {
        const r = await fetch(path);
        if (!r.ok) throw new Error(`${path}: ${r.status} ${r.statusText}`);
        return r;
    };
    const list = await (await fetchOk(dir + 'files.txt')).text();
    const names = list.split('\n').filter((n) => n);
    Module.FS.mkdirTree('/' + dir);
    await Promise.all(names.map(async (n) => {
        const bytes = new Uint8Array(await (await fetchOk(dir + n)).arrayBuffer());
        Module.FS.writeFile('/' + dir + n, bytes);
        return decodeMedia('/' + dir + n, bytes);
    }));
}

function addFiles(files) {
    for (const f of files) {
        const name = f.name.replace(/[^A-Za-z0-9._-]/g, '_');
        f.arrayBuffer().then(async (buf) => {
            const bytes = new Uint8Array(buf);
            Module.FS.writeFile('/user/' + name, bytes);
            const message = await decodeMedia('/user/' + name, bytes);
            userFiles.set(name, { size: bytes.length, message });
            const list = $('file-list');
            list.textContent = '';
            for (const [n, u] of userFiles) {
                const li = document.createElement('li');
                li.textContent = `${n} (${u.size} bytes)` + (u.message ? ': cannot be used' : '');
                if (u.message) li.className = 'bad';
                list.appendChild(li);
            }
            if (message) {
                $('edit-status').className = 'bad';
                $('edit-status').textContent = message;
            }
            window.qvLive.filesAdded++;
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
