// tlview.js: the timeline view under the show: a ruler, the music's level, one lane per
// layer with each record a block from its start to its end, and the playhead.
//
// The view is drawn from the editor's text (qv_outline parses it and gives each record its
// line), so it follows typing as well as the show. What it changes it writes back into the
// text, only the times of the record's own line, in the form that line used (seconds, or
// bars and beats), and applies as a typed edit; the editor's history undoes it.
//
// Lanes are a list of rows of fixed height (ruler, music, layers, then a lane per keyframe
// track); a row kind draws its own content. A track lane draws its curve as the engine works
// it out and its keys as handles: drag them in time and value, double-click to add one,
// Delete removes the one selected, its shape is chosen from a small menu (right-click or the
// bar's menu). Only that track line's words change.
'use strict';

// Colours of the effect families.
const FAMILIES = [
    ['zoom and rotate', '#3f7fc8', ['bgzoom', 'rotozoom', 'zoom']],
    ['warp', '#8a5fd0', ['twirl', 'wave', 'ripple']],
    ['combine', '#b8862c', ['addclamp', 'subwrap', 'addwrap', 'subclamp', 'mix25', 'mix50', 'xfade']],
    ['copy and scroll', '#3f9c66', ['xscroll', 'copyadd', 'copycon', 'copytrans', 'dummy']],
    ['palette', '#c05474', ['paladjust']],
    ['mask', '#8c8c2c', ['fademask', 'shademask']],
    ['filter', '#3b98a8', ['blur', 'edgedet', 'stripeblur']],
    ['3D and particles', '#c8643c', ['plane3d', 'swarm', 'rain']],
    ['clear', '#5c6c7c', ['clear']],
];
const familyColour = new Map(FAMILIES.flatMap(([, colour, names]) => names.map((n) => [n, colour])));

const RULER_H = 20, MUSIC_H = 44, LAYER_H = 22, TRACK_H = 56;
const TRACK_PAD = 7; // pixels above the largest value and below the smallest
const SHAPES = ['step', 'linear', 'smooth', 'ramp']; // a key's shape to the next key, by number
const FRAME_RATE = 60; // the grid of the show's seeks and steps
const MAX_SCALE = 4000; // pixels a second at the closest zoom

// Times: whole microseconds, and their text in seconds or bar:beat (four beats a bar, bar 0
// beat 0 at the tempo's offset), worked out exactly as the timeline reader does.
function frameTime(k) {
    return Math.floor(k * 1e6 / FRAME_RATE);
}
// The last frame at or before show time t (frame times are rounded down, so t * rate / 10^6
// falls short of k for the time of frame k itself).
function frameAt(t) {
    return Math.floor(((t + 1) * FRAME_RATE - 1) / 1e6);
}
function frameAfter(t) {
    return frameTime(frameAt(t) + 1);
}
function frameBefore(t) {
    return frameTime(frameAt(t - 1));
}
function secondsText(us) {
    const frac = String(us % 1e6).padStart(6, '0').replace(/0+$/, '');
    return Math.floor(us / 1e6) + (frac ? '.' + frac : '');
}
// Millionths of a beat to show time (round half up).
function beatTime(tempo, beatMicro) {
    const num = BigInt(beatMicro) * 60000000n, den = BigInt(tempo[0]);
    return tempo[1] + Number((2n * num + den) / (2n * den));
}
function beatText(beatMicro) {
    const bar = Math.floor(beatMicro / 4e6);
    return bar + ':' + secondsText(beatMicro - bar * 4e6);
}
// The beat (in millionths) whose time is us, the nearest one when none is exact; -1 before
// bar 0.
function beatOf(tempo, us) {
    us = Math.round(us);
    if (us < tempo[1]) return -1;
    const guess = Number((BigInt(us - tempo[1]) * BigInt(tempo[0]) + 30000000n) / 60000000n);
    let best = guess;
    for (let b = Math.max(0, guess - 3); b <= guess + 3; b++)
        if (Math.abs(beatTime(tempo, b) - us) < Math.abs(beatTime(tempo, best) - us)) best = b;
    return best;
}

// The value of a track's keys ([time, value, shape]) at show time t (whole microseconds), in
// double precision exactly as the engine works it out.
function trackValue(keys, t) {
    if (t < keys[0][0]) return keys[0][1];
    if (t >= keys[keys.length - 1][0]) return keys[keys.length - 1][1];
    let lo = 0, hi = keys.length - 1; // the last key at or before t
    while (hi - lo > 1) {
        const m = (lo + hi) >> 1;
        if (keys[m][0] <= t) lo = m;
        else hi = m;
    }
    const k = keys[lo], n = keys[lo + 1];
    const u = (t - k[0]) / (n[0] - k[0]);
    const w = k[2] === 0 ? 0 : k[2] === 1 ? u : k[2] === 2 ? u * u * (3 - 2 * u) : u * u;
    return k[1] + (n[1] - k[1]) * w;
}
// A track line as words: the head (indent, `track`, its name), each key's [space, word]
// pairs (time, value and the shape when written), and the tail (a comment, spaces).
function trackWords(line) {
    const words = [], re = /([ \t]*)([^ \t]+)/g;
    let m, end = 0;
    while ((m = re.exec(line))) {
        if (m[2][0] === '#') break;
        words.push([m[1], m[2]]);
        end = re.lastIndex;
    }
    const keys = [];
    for (let i = 2; i + 1 < words.length;) {
        const key = [words[i], words[i + 1]];
        i += 2;
        if (i < words.length && SHAPES.includes(words[i][1])) key.push(words[i++]);
        keys.push(key);
    }
    return { head: words.slice(0, 2), keys, tail: line.slice(end), count: words.length };
}
// A value as the text of a key: `step` decimals' worth, trailing zeros dropped.
function valueText(value, step) {
    const decimals = Math.max(0, Math.min(12, -Math.floor(Math.log10(step) + 1e-9)));
    let t = value.toFixed(decimals);
    if (t.includes('.')) t = t.replace(/0+$/, '').replace(/\.$/, '');
    return t === '-0' ? '0' : t;
}
// The smallest of 1, 2, 5 x 10^k at or above `at`.
function niceStep(at) {
    const p = Math.pow(10, Math.floor(Math.log10(at)));
    return [1, 2, 5, 10].map((m) => m * p).find((s) => s >= at * (1 - 1e-9));
}

const tlView = (() => {
    const scroll = $('tl-scroll'), content = $('tl-content'), back = $('tl-back'), heads = $('tl-heads');
    const playhead = $('tl-playhead');
    const v = {
        outline: null, // {length, tempo, layers: [[[line, effect, start, end, block, times]]]}
        stale: false, // the editor's text does not parse: the view shows the last that did
        scale: 0, // pixels a second (0: fit the show once it is known)
        lanes: [], // {kind, h, y, layer}
        blocks: [], // the block elements, by layer then record
        selected: null, // [layer, record]
        keySel: null, // [track, key]: the key selected
        keyGroup: new Set(), // the keys of that track selected with it (Ctrl or Shift+click)
        keys: [], // the key handles, by track then key
        preview: null, // {track, keys}: a track's keys while one is dragged
        current: '',
        drag: null,
        touched: 0, // when the user last scrolled or zoomed the view (it stops following)
        env: null, // the music's level: peaks and RMS per bucket
    };

    // ---- layout ----
    function layLanes() {
        const lanes = [{ kind: 'ruler', h: RULER_H, label: v.outline && v.outline.tempo ? 'bar' : 's' },
            { kind: 'music', h: MUSIC_H, label: 'music' }];
        v.outline.layers.forEach((_, i) => lanes.push({ kind: 'layer', h: LAYER_H, layer: i, label: 'layer ' + i }));
        (v.outline.tracks || []).forEach((tr, i) => lanes.push({ kind: 'track', h: TRACK_H, track: i, label: '~' + tr[0], title: `track ${tr[0]}, line ${tr[1]}` }));
        let y = 0;
        for (const lane of lanes) {
            lane.y = y;
            y += lane.h;
        }
        v.lanes = lanes;
        heads.textContent = '';
        for (const lane of lanes) {
            const d = document.createElement('div');
            d.style.height = lane.h + 'px';
            d.textContent = lane.label;
            d.className = 'lane-head ' + lane.kind;
            if (lane.title) d.title = lane.title;
            if (lane.kind === 'track') { // the values from the lane's bottom to its top
                const r = trackRange(v.outline.tracks[lane.track][2]), small = document.createElement('small');
                small.textContent = `${+r[0].toPrecision(6)} to ${+r[1].toPrecision(6)}`;
                d.appendChild(small);
            }
            heads.appendChild(d);
        }
        return y;
    }
    const laneOf = (layer) => v.lanes.find((l) => l.kind === 'layer' && l.layer === layer);
    const trackLane = (track) => v.lanes.find((l) => l.kind === 'track' && l.track === track);
    // A track lane's values: [smallest, largest] of its keys (a key's shape stays between the
    // values of its two keys), widened when they are all one value.
    function trackRange(keys) {
        let lo = Math.min(...keys.map((k) => k[1])), hi = Math.max(...keys.map((k) => k[1]));
        if (!(hi > lo)) [lo, hi] = [lo - Math.max(1, Math.abs(lo) / 2), hi + Math.max(1, Math.abs(hi) / 2)];
        return [lo, hi];
    }
    const valueY = (lane, range, value) =>
        lane.y + TRACK_PAD + (range[1] - value) / (range[1] - range[0]) * (lane.h - 2 * TRACK_PAD);
    const rangeOf = (ti) => (v.drag && v.drag.kind === 'key' && v.drag.track === ti ? v.drag.range
        : trackRange(v.outline.tracks[ti][2]));
    const x = (us) => us / 1e6 * v.scale;
    // Where the view ends: a little after the show and the last start. Records that run on
    // past it (the built-in show's last ones end at the largest time) are drawn up to it.
    const showEnd = () => {
        if (v.end === undefined) {
            const last = Math.max(v.outline.length, ...v.outline.layers.flat().map((r) => r[2]));
            v.end = last + Math.max(1e6, v.outline.length / 50);
        }
        return v.end;
    };
    const shownEnd = (end) => Math.min(end, showEnd());

    function build() {
        const height = layLanes();
        if (!v.scale) v.scale = fitScale();
        content.style.height = height + 'px';
        content.style.width = Math.ceil(x(showEnd()) + 60) + 'px';
        back.height = height;
        for (const b of content.querySelectorAll('.block')) b.remove();
        v.blocks = v.outline.layers.map((recs, layer) => recs.map((r, i) => {
            const b = document.createElement('div');
            b.className = 'block';
            b.dataset.line = r[0];
            b.dataset.layer = layer;
            b.dataset.index = i;
            b.style.setProperty('--family', familyColour.get(r[1]) || '#666');
            b.textContent = r[1] + (r[4] ? ' @' + r[4] : '');
            b.title = `line ${r[0]}: ${r[1]} ${r[5]}${r[4] ? ' @' + r[4] : ''}`;
            content.appendChild(b);
            return b;
        }));
        for (const k of content.querySelectorAll('.key')) k.remove();
        v.keys = (v.outline.tracks || []).map((tr, ti) => tr[2].map((key, ki) => {
            const k = document.createElement('div');
            k.className = 'key';
            k.dataset.line = tr[1];
            k.dataset.track = ti;
            k.dataset.key = ki;
            content.appendChild(k);
            return k;
        }));
        v.current = '';
        place();
    }
    function placeBlock(b, layer, start, end) {
        const lane = laneOf(layer);
        b.classList.toggle('runs-on', end > showEnd());
        b.style.left = x(start) + 'px';
        b.style.width = Math.max(2, x(shownEnd(end)) - x(start)) + 'px';
        b.style.top = lane.y + 1 + 'px';
        b.style.height = lane.h - 2 + 'px';
    }
    function placeKeys(ti, keys) {
        const lane = trackLane(ti), range = rangeOf(ti);
        keys.forEach((key, ki) => {
            const k = v.keys[ti][ki];
            k.style.left = x(key[0]) - 5 + 'px';
            k.style.top = valueY(lane, range, key[1]) - 5 + 'px';
            k.title = `line ${v.outline.tracks[ti][1]}: key ${ki + 1}, ${secondsText(key[0])} s, ` +
                `${key[1]}, ${SHAPES[key[2]]}`;
        });
    }
    function place() {
        content.style.width = Math.ceil(x(showEnd()) + 60) + 'px';
        v.outline.layers.forEach((recs, layer) => recs.forEach((r, i) => placeBlock(v.blocks[layer][i], layer, r[2], r[3])));
        (v.outline.tracks || []).forEach((tr, ti) => placeKeys(ti, tr[2]));

        markSelected();
        draw();
    }
    function fitScale() {
        return Math.max(1, scroll.clientWidth - 4) / (showEnd() / 1e6 || 1);
    }
    // Zooms by `factor` keeping the time under client x `at` where it is.
    function zoom(factor, at) {
        const rect = scroll.getBoundingClientRect();
        const px = at === undefined ? x(qv.shownTime()) - scroll.scrollLeft : at - rect.left;
        const t = (scroll.scrollLeft + px) / v.scale;
        v.scale = Math.min(MAX_SCALE, Math.max(fitScale() / 2, v.scale * factor));
        place();
        scroll.scrollLeft = t * v.scale - px;
        v.touched = performance.now();
        draw();
    }
    function fit() {
        v.scale = fitScale();
        place();
        scroll.scrollLeft = 0;
    }

    // ---- the background: ruler, grid, music, the end of the show ----
    // The beat grid's step in beats: finer when beats are wide, coarser when they crowd.
    function beatStep() {
        const beatPx = v.scale * 60e6 / v.outline.tempo[0];
        for (const step of [0.25, 0.5, 1, 4, 16, 64]) if (beatPx * step >= (step < 1 ? 24 : 6)) return step;
        return 256;
    }
    function secondStep(minPx) {
        for (const s of [0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 30, 60]) if (s * v.scale >= minPx) return s;
        return 120;
    }
    function draw() {
        if (!v.outline) return;
        const w = scroll.clientWidth, h = back.height;
        if (back.width !== w) back.width = w;
        const c = back.getContext('2d');
        c.clearRect(0, 0, w, h);
        const left = scroll.scrollLeft, t0 = left / v.scale, t1 = (left + w) / v.scale;
        const X = (s) => Math.round(s * v.scale - left) + 0.5;
        // lanes
        for (const lane of v.lanes) {
            c.fillStyle = lane.kind === 'ruler' ? '#1c2530' : lane.kind === 'music' ? '#131a20'
                : lane.kind === 'track' ? '#10161a' : lane.layer % 2 ? '#151b21' : '#12171c';
            c.fillRect(0, lane.y, w, lane.h);
        }
        drawMusic(c, v.lanes[1], left, w);
        // grid and ruler
        c.font = '11px system-ui, sans-serif';
        c.textBaseline = 'middle';
        const tempo = v.outline.tempo;
        const line = (s, strong, label) => {
            const px = X(s);
            c.strokeStyle = strong ? '#3a4a5a' : '#222c36';
            c.beginPath();
            c.moveTo(px, strong ? 0 : RULER_H / 2);
            c.lineTo(px, h);
            c.stroke();
            if (label !== undefined) {
                c.fillStyle = '#8898a8';
                c.fillText(label, px + 3, RULER_H / 2);
            }
        };
        if (tempo) {
            const step = beatStep(), beatUs = 60e12 / tempo[0];
            const labelEvery = Math.ceil(step * Math.ceil(48 / (v.scale * beatUs / 1e6 * step)) / 4) * 4;
            const first = Math.max(0, Math.floor((t0 * 1e6 - tempo[1]) / beatUs / step) * step);
            for (let b = first; ; b += step) {
                const s = beatTime(tempo, Math.round(b * 1e6)) / 1e6;
                if (s > t1) break;
                const bar = b % 4 === 0;
                line(s, bar, bar && b % labelEvery === 0 ? String(b / 4) : undefined);
            }
        } else {
            const step = secondStep(8), labelStep = secondStep(48);
            for (let k = Math.floor(t0 / step); k * step <= t1; k++) {
                const s = k * step;
                const major = Math.abs(s / labelStep - Math.round(s / labelStep)) < 1e-6;
                line(s, major, major ? +s.toFixed(2) + (labelStep >= 1 && s === 0 ? ' s' : '') : undefined);
            }
        }
        // after the end of the show nothing plays
        const end = X(v.outline.length / 1e6);
        if (end < w) {
            c.fillStyle = 'rgba(0, 0, 0, 0.45)';
            c.fillRect(Math.max(0, end), 0, w, h);
            c.strokeStyle = '#c06050';
            c.beginPath();
            c.moveTo(end, 0);
            c.lineTo(end, h);
            c.stroke();
        }
        for (const lane of v.lanes) if (lane.kind === 'track') drawTrack(c, lane, left, w);
        c.strokeStyle = '#26313c';
        for (const lane of v.lanes) {
            c.beginPath();
            c.moveTo(0, lane.y + lane.h - 0.5);
            c.lineTo(w, lane.y + lane.h - 0.5);
            c.stroke();
        }
    }

    // A track's curve, one point a pixel at the whole microsecond the engine would be given.
    function drawTrack(c, lane, left, w) {
        const ti = lane.track;
        const keys = v.preview && v.preview.track === ti ? v.preview.keys : v.outline.tracks[ti][2];
        const range = rangeOf(ti);
        c.save();
        c.beginPath();
        c.rect(0, lane.y, w, lane.h);
        c.clip();
        c.strokeStyle = '#e0b050';
        c.lineWidth = 1.5;
        c.beginPath();
        for (let px = 0; px <= w; px++) {
            const t = Math.min(2147483647, Math.max(0, Math.round((left + px) / v.scale * 1e6)));
            const y = valueY(lane, range, trackValue(keys, t));
            if (px) c.lineTo(px, y);
            else c.moveTo(px, y);
        }
        c.stroke();
        c.restore();
    }

    // The soundtrack's level in buckets of 2 ms: the peak and the RMS of each.
    const BUCKET_US = 2000;
    function envelope() {
        if (v.env) return v.env;
        const rate = qv.sampleRate(), channels = qv.sampleChannels(), bits = qv.sampleBits();
        const bytes = qv.sampleSize(), ptr = qv.sample();
        v.env = { peak: new Float32Array(0), rms: new Float32Array(0) };
        if (!ptr || !rate || !channels) return v.env;
        const frames = Math.floor(bytes / (channels * bits / 8));
        const data = bits === 8 ? new Int8Array(Module.HEAP8.buffer, ptr, frames * channels)
            : new Int16Array(Module.HEAP8.buffer, ptr, frames * channels);
        const full = bits === 8 ? 128 : 32768;
        const n = Math.ceil(frames / rate * 1e6 / BUCKET_US);
        const peak = new Float32Array(n), rms = new Float32Array(n);
        for (let k = 0; k < n; k++) {
            const a = Math.floor(k * BUCKET_US * rate / 1e6) * channels;
            const b = Math.min(frames, Math.floor((k + 1) * BUCKET_US * rate / 1e6)) * channels;
            let p = 0, sum = 0;
            for (let i = a; i < b; i++) {
                const s = data[i];
                const m = s < 0 ? -s : s;
                if (m > p) p = m;
                sum += s * s;
            }
            peak[k] = p / full;
            rms[k] = b > a ? Math.sqrt(sum / (b - a)) / full : 0;
        }
        return (v.env = { peak, rms });
    }
    function drawMusic(c, lane, left, w) {
        const env = envelope(), mid = lane.y + lane.h / 2, half = lane.h / 2 - 2;
        for (const [values, colour] of [[env.peak, '#2f5f6a'], [env.rms, '#4fc3b8']]) {
            c.fillStyle = colour;
            for (let px = 0; px < w; px++) {
                const a = Math.floor((left + px) / v.scale * 1e6 / BUCKET_US);
                const b = Math.max(a + 1, Math.floor((left + px + 1) / v.scale * 1e6 / BUCKET_US));
                if (a >= values.length) break;
                let m = 0;
                for (let k = a; k < b && k < values.length; k++) if (values[k] > m) m = values[k];
                const hpx = Math.max(0.5, Math.min(1, m) * half);
                c.fillRect(px, mid - hpx, 1, 2 * hpx);
            }
        }
    }

    // ---- following the show ----
    function follow() {
        if (!v.outline || !qv || qv.state() < 1) return;
        const t = qv.shownTime();
        const px = x(t);
        playhead.style.transform = `translateX(${px}px)`;
        if (!v.drag && !(qv.transport() & 1) && performance.now() - v.touched > 3000) {
            const w = scroll.clientWidth;
            if (px < scroll.scrollLeft || px > scroll.scrollLeft + w - 20) scroll.scrollLeft = Math.max(0, px - w / 10);
        }
        const cur = qv.current();
        if (cur === v.current) return;
        v.current = cur;
        for (const b of content.querySelectorAll('.block.current')) b.classList.remove('current');
        cur.split(',').forEach((i, layer) => {
            const b = v.blocks[layer] && v.blocks[layer][+i];
            if (b) b.classList.add('current');
        });
    }

    // ---- the text ----
    function textChanged() {
        const json = qv.outline(editor.value);
        v.stale = !json;
        $('tl-stale').textContent = v.stale ? 'The text has a mistake: the view shows the last timeline that read well.' : '';
        if (!json) return;
        if (v.outline && json === v.json) return;
        const first = !v.outline;
        v.json = json;
        v.outline = JSON.parse(json);
        v.end = undefined;
        if (v.selected && !(v.outline.layers[v.selected[0]] || [])[v.selected[1]]) v.selected = null;
        if (v.keySel && !((v.outline.tracks[v.keySel[0]] || [])[2] || [])[v.keySel[1]]) v.keySel = null;
        if (v.keySel) {
            const n = v.outline.tracks[v.keySel[0]][2].length;
            v.keyGroup = new Set([...v.keyGroup].filter((k) => k < n).concat([v.keySel[1]]));
        }
        build();
        if (first) fit();
    }
    function showStarted() {
        v.env = null;
        v.current = '';
        if (v.outline) draw();
    }
    // The text with the times of record [layer, i] replaced by `times` ([start, end] texts).
    function rewrite(layer, i, times) {
        const r = v.outline.layers[layer][i];
        const lines = editor.value.split('\n');
        const m = /^(\s*)(\S+)(\s+)(\S+)(\s+)(\S+)/.exec(lines[r[0] - 1] || '');
        if (!m || m[2] !== r[1]) return null;
        lines[r[0] - 1] = m[1] + m[2] + m[3] + times[0] + m[5] + times[1] + lines[r[0] - 1].slice(m[0].length);
        return lines.join('\n');
    }
    // The text of time `us` in the form of `like` (a time as written): bar:beat when it is in
    // bars and beats and `us` is on or after bar 0 (`beat`: its beat in millionths, when the
    // caller knows it), else seconds.
    function timeText(us, like, beat) {
        const tempo = v.outline.tempo;
        if (tempo && like.includes(':') && us >= tempo[1]) {
            const b = beat !== undefined && beat >= 0 ? beat : beatOf(tempo, us);
            if (beatTime(tempo, b) === us) return beatText(b);
        }
        return secondsText(us);
    }
    function commit(layer, i, start, end, beats = []) {
        const r = v.outline.layers[layer][i];
        const [s0, e0] = r[5].split(' ');
        const text = rewrite(layer, i, [start === r[2] ? s0 : timeText(start, s0, beats[0]),
            end === r[3] ? e0 : timeText(end, e0, beats[1])]);
        if (text === null) {
            $('tl-stale').textContent = 'That record\'s line has changed; the view waits for the text to read well.';
            return;
        }
        if (text !== editor.value) setEditorText(text, false);
        select(layer, i, false);
    }

    // ---- tracks: their lines rewritten ----
    // Changes the words of track ti's line: `edit` is given its keys' words ([space, word]
    // pairs, see trackWords) to change in place; it returns false to leave the text as it is.
    // The head, the spaces of the keys it leaves and the tail stay byte for byte.
    function commitTrack(ti, edit, keySel, group) {
        const tr = v.outline.tracks[ti];
        const lines = editor.value.split('\n');
        const w = trackWords(lines[tr[1] - 1] || '');
        if (w.head.length < 2 || w.head[0][1] !== 'track' || w.head[1][1] !== tr[0] || w.keys.length !== tr[2].length) {
            $('tl-stale').textContent = 'That track\'s line has changed; the view waits for the text to read well.';
            return;
        }
        if (edit(w.keys) === false) return;
        lines[tr[1] - 1] = [...w.head, ...w.keys.flat()].map((p) => p[0] + p[1]).join('') + w.tail;
        v.keySel = keySel;
        v.keyGroup = new Set(keySel ? group || [keySel[1]] : []);
        v.selected = null;
        const text = lines.join('\n');
        if (text !== editor.value) setEditorText(text, false);
        markSelected();
    }
    // The value step of a track lane: about a pixel's worth, a round number.
    function valueStep(ti, free) {
        const r = rangeOf(ti), perPx = (r[1] - r[0]) / (TRACK_H - 2 * TRACK_PAD);
        return niceStep(free ? perPx / 10 : perPx);
    }
    // The keys a drag or a change takes: the keys selected when key ki is one of them, else ki.
    function groupOf(ti, ki) {
        return v.keySel && v.keySel[0] === ti && v.keyGroup.has(ki) ? [...v.keyGroup].sort((a, b) => a - b) : [ki];
    }
    // How far the keys `group` can move in time, each staying after the key before it and
    // before the key after it: [least, most] microseconds.
    function groupRoom(keys, group) {
        const has = new Set(group);
        let lo = -Infinity, hi = Infinity;
        for (const k of group) {
            if (k === 0) lo = Math.max(lo, -keys[0][0]);
            else if (!has.has(k - 1)) lo = Math.max(lo, keys[k - 1][0] + 1 - keys[k][0]);
            if (k === keys.length - 1) hi = Math.min(hi, 2147483647 - keys[k][0]);
            else if (!has.has(k + 1)) hi = Math.min(hi, keys[k + 1][0] - 1 - keys[k][0]);
        }
        return [lo, hi];
    }
    // The keys of track ti after a move: each of `group` dt later and, with a value step, dv
    // higher (to that step).
    function movedKeys(ti, group, m) {
        const keys = v.outline.tracks[ti][2].map((k) => k.slice());
        for (const k of group) {
            keys[k][0] += m.dt;
            if (m.step) keys[k][1] = parseFloat(valueText(keys[k][1] + m.dv, m.step));
        }
        return keys;
    }
    // Moves the keys `group` of track ti by m = {dt, beat (of key ki's new time, or -1), dv,
    // step (null: values stay)}; key ki is the one selected after.
    function moveKeys(ti, ki, group, m) {
        const keys = v.outline.tracks[ti][2];
        commitTrack(ti, (ws) => {
            for (const k of group) {
                if (m.dt) ws[k][0][1] = timeText(keys[k][0] + m.dt, ws[k][0][1], k === ki ? m.beat : undefined);
                if (m.step) ws[k][1][1] = valueText(keys[k][1] + m.dv, m.step);
            }
        }, [ti, ki], group);
    }
    // A key at time t on the curve, with the shape of the key before it.
    function addKey(ti, t, beat) {
        const keys = v.outline.tracks[ti][2];
        let pos = keys.findIndex((k) => k[0] >= t);
        if (pos < 0) pos = keys.length;
        if (pos < keys.length && keys[pos][0] === t) return;
        const shape = pos > 0 ? keys[pos - 1][2] : 1;
        const text = valueText(trackValue(keys, t), valueStep(ti, false));
        commitTrack(ti, (ws) => {
            const like = (ws[pos] || ws[pos - 1])[0][1];
            const key = [[' ', timeText(t, like, beat)], [' ', text]];
            if (shape !== 1) key.push([' ', SHAPES[shape]]);
            if (pos === 0) [key[0][0], ws[0][0][0]] = [ws[0][0][0], ' '];
            ws.splice(pos, 0, key);
        }, [ti, pos]);
    }
    function deleteKeys(ti, group) {
        if (v.outline.tracks[ti][2].length <= group.length) {
            $('tl-stale').textContent = 'A track keeps at least one key.';
            return;
        }
        commitTrack(ti, (ws) => {
            const first = ws[0][0][0]; // the spaces after the track's name
            for (const k of [...group].sort((a, b) => b - a)) ws.splice(k, 1);
            ws[0][0][0] = first;
        }, null);
    }
    function setShape(ti, group, shape) {
        const keys = v.outline.tracks[ti][2];
        if (group.every((k) => keys[k][2] === shape)) return;
        commitTrack(ti, (ws) => {
            for (const k of group) {
                if (ws[k][2]) ws[k][2][1] = SHAPES[shape];
                else ws[k].push([' ', SHAPES[shape]]);
            }
        }, v.keySel, group);
    }
    // How a dragged key (and the keys selected with it) moves: in time (the dragged key
    // snapped as records are; the keys stay in order) once the pointer has moved 3 pixels
    // across, in value (to a round step of about a pixel, a tenth of that with Shift) once it
    // has moved 3 pixels up or down. Returns {dt, beat, dv, step} for moveKeys.
    function keyDragged(d, dx, dy, free) {
        const keys = v.outline.tracks[d.track][2], key = keys[d.key];
        const m = { dt: 0, beat: -1, dv: 0, step: null };
        if (Math.abs(dx) >= 3) {
            const [t, beat] = snap(key[0] + dx / v.scale * 1e6, free, -1);
            const [lo, hi] = groupRoom(keys, d.group);
            m.dt = Math.min(hi, Math.max(lo, t - key[0]));
            m.beat = m.dt === t - key[0] ? beat : -1;
        }
        if (Math.abs(dy) >= 3) {
            const r = d.range;
            m.step = valueStep(d.track, free);
            const raw = key[1] - dy * (r[1] - r[0]) / (TRACK_H - 2 * TRACK_PAD);
            m.dv = parseFloat(valueText(Math.round(raw / m.step) * m.step, m.step)) - key[1];
        }
        return m;
    }

    // ---- snapping ----
    // Where a time lands: on the beat grid with a tempo, else on the ruler's ticks; on the
    // edge of a record of another layer when that is nearer than 6 pixels. `free` keeps it as
    // the pointer has it, to the millisecond. Returns [us, beat in millionths or -1].
    function snap(us, free, layer) {
        if (free) return [Math.max(0, Math.round(us / 1000) * 1000), -1];
        let best = null;
        const tempo = v.outline.tempo;
        if (tempo && us >= tempo[1]) {
            const step = Math.min(1, beatStep()) * 1e6;
            const b = Math.round(beatOf(tempo, us) / step) * step;
            best = [beatTime(tempo, b), b];
        } else {
            const step = secondStep(8) * 1e6;
            best = [Math.max(0, Math.round(Math.round(us / step) * step)), -1];
        }
        const reach = 6 / v.scale * 1e6;
        v.outline.layers.forEach((recs, l) => {
            if (l === layer) return;
            for (const r of recs)
                for (const edge of [r[2], r[3]])
                    if (Math.abs(edge - us) < reach && Math.abs(edge - us) < Math.abs(best[0] - us))
                        best = [edge, tempo ? beatOf(tempo, edge) : -1];
        });
        return best;
    }
    const beatOn = (us) => { // the beat of `us` if it is exactly on one, else -1
        const tempo = v.outline.tempo;
        if (!tempo) return -1;
        const b = beatOf(tempo, us);
        return b >= 0 && beatTime(tempo, b) === us ? b : -1;
    };
    // The times of record [layer, i] after a change: `what` is 'move', 'start' or 'end'; the
    // record stays between its neighbours and at least a frame long (or as long as it was).
    function moved(layer, i, what, start, end, beats) {
        const recs = v.outline.layers[layer], r = recs[i];
        const before = i > 0 ? recs[i - 1][3] : 0;
        let after = i + 1 < recs.length ? recs[i + 1][2] : Infinity;
        const least = Math.min(r[3] - r[2], 1e6 / FRAME_RATE);
        // The largest time a timeline can hold.
        after = Math.min(after, 2147483647);
        if (what === 'move') {
            const len = r[3] - r[2];
            if (start < before) [start, end, beats] = [before, before + len, [-1, -1]];
            if (end > after) [start, end, beats] = [after - len, after, [-1, -1]];
        } else if (what === 'start') {
            if (start < before) [start, beats] = [before, [-1, beats[1]]];
            if (start > r[3] - least) [start, beats] = [r[3] - least, [-1, beats[1]]];
        } else {
            if (end > after) [end, beats] = [after, [beats[0], -1]];
            if (end < r[2] + least) [end, beats] = [r[2] + least, [beats[0], -1]];
        }
        return [start, end, beats];
    }
    // A drag by dt microseconds from the record's times as they were.
    function dragged(layer, i, what, dt, free) {
        const r = v.outline.layers[layer][i];
        let start = r[2], end = r[3], beats = [-1, -1];
        if (what === 'move') {
            const [s, sb] = snap(r[2] + dt, free, layer);
            start = s;
            end = r[3] + (s - r[2]);
            beats[0] = sb;
            // An end on the grid stays on it.
            const eb = beatOn(r[3]), sb0 = beatOn(r[2]);
            if (!free && eb >= 0 && sb >= 0 && sb0 >= 0) {
                beats[1] = eb + (sb - sb0);
                end = beatTime(v.outline.tempo, beats[1]);
            }
        } else if (what === 'start') {
            [start, beats[0]] = snap(r[2] + dt, free, layer);
        } else {
            [end, beats[1]] = snap(shownEnd(r[3]) + dt, free, layer);
        }
        return moved(layer, i, what, start, end, beats);
    }

    // ---- selection ----
    function markSelected() {
        for (const b of content.querySelectorAll('.block.sel, .key.sel')) b.classList.remove('sel');
        const s = v.selected, ks = v.keySel;
        const b = s && v.blocks[s[0]] && v.blocks[s[0]][s[1]];
        if (b) b.classList.add('sel');
        const k = ks && v.keys[ks[0]] && v.keys[ks[0]][ks[1]];
        if (k) {
            for (const g of v.keyGroup) if (v.keys[ks[0]][g]) v.keys[ks[0]][g].classList.add('sel');
        } else v.keySel = null;
        const menu = $('tl-shape');
        menu.hidden = !v.keySel;
        if (v.keySel) menu.value = v.outline.tracks[ks[0]][2][ks[1]][2];
        describe();
    }
    function describeKey(key) {
        const [ti, ki] = v.keySel, tr = v.outline.tracks[ti];
        const [t, value, shape] = key || tr[2][ki];
        const bars = beatOn(t) >= 0 ? ` (${beatText(beatOn(t))})` : '';
        const more = v.keyGroup.size > 1 ? ` (${v.keyGroup.size} keys selected)` : '';
        $('tl-info').textContent = `track ${tr[0]}, line ${tr[1]}: key ${ki + 1} of ${tr[2].length}, ` +
            `${secondsText(t)} s${bars}, value ${value}, ${SHAPES[shape]}${more}`;
    }
    // Selects key ki of track ti (with the keys `group` of that track, ki among them).
    function selectKey(ti, ki, show = true, group = [ki]) {
        v.keySel = [ti, ki];
        v.keyGroup = new Set(group);
        v.selected = null;
        markSelected();
        const line = v.outline.tracks[ti][1];
        if (show) showLine(line);
        updateGutter(0, line);
    }
    function describe(times) {
        if (v.keySel) return describeKey();
        const s = v.selected;
        const r = s && v.outline.layers[s[0]][s[1]];
        const el = $('tl-info');
        if (!r) {
            el.textContent = '';
            return;
        }
        const [a, b] = times || [r[2], r[3]];
        // With a tempo, where the times fall in bars and beats as well.
        const bars = (us) => (beatOn(us) >= 0 ? ` (${beatText(beatOn(us))})` : '');
        el.textContent = `layer ${s[0]}, line ${r[0]}: ${r[1]}${r[4] ? ' @' + r[4] : ''}, ` +
            `${secondsText(a)} s${bars(a)} to ${secondsText(b)} s${bars(b)}, ${secondsText(b - a)} s long`;
    }
    // Selects a record; `show` scrolls the editor to its line and selects the line there.
    function select(layer, i, show = true) {
        v.selected = [layer, i];
        v.keySel = null;
        markSelected();
        const r = v.outline.layers[layer][i];
        if (show) showLine(r[0]);
        const b = v.blocks[layer][i];
        const left = b.offsetLeft, right = left + b.offsetWidth;
        if (left < scroll.scrollLeft || left > scroll.scrollLeft + scroll.clientWidth - 20)
            scroll.scrollLeft = Math.max(0, Math.min(left - 40, right - scroll.clientWidth + 40));
        updateGutter(0, r[0]);
    }
    function showLine(line) {
        const lines = editor.value.split('\n');
        let at = 0;
        for (let k = 0; k < line - 1; k++) at += lines[k].length + 1;
        editor.setSelectionRange(at, at + lines[line - 1].length);
        const lh = parseFloat(getComputedStyle(editor).lineHeight) || 18;
        editor.scrollTop = Math.max(0, (line - 1) * lh - editor.clientHeight / 3);
        $('gutter').scrollTop = editor.scrollTop;
    }

    // ---- pointer: select, drag, seek ----
    function timeAt(clientX) {
        return (clientX - scroll.getBoundingClientRect().left + scroll.scrollLeft) / v.scale * 1e6;
    }
    // Seeks to the frame nearest the pointer, as the keys seek.
    function seekAt(clientX) {
        const k = Math.max(0, Math.round(timeAt(clientX) * FRAME_RATE / 1e6));
        qv.seek(frameTime(k));
    }
    scroll.addEventListener('pointerdown', (e) => {
        if (!v.outline || e.button !== 0) return;
        scroll.focus({ preventScroll: true });
        hideMenu();
        const key = e.target.closest('.key');
        if (key) {
            const ti = +key.dataset.track, ki = +key.dataset.key;
            if (e.ctrlKey || e.metaKey) { // a key more or less in the selection
                const g = v.keySel && v.keySel[0] === ti ? new Set(v.keyGroup) : new Set();
                if (g.has(ki) && g.size > 1) g.delete(ki);
                else g.add(ki);
                selectKey(ti, g.has(ki) ? ki : Math.min(...g), false, [...g]);
                e.preventDefault();
                return;
            }
            v.drag = { kind: 'key', track: ti, key: ki, x0: e.clientX, y0: e.clientY, moved: false, shift: e.shiftKey,
                range: trackRange(v.outline.tracks[ti][2]), group: groupOf(ti, ki), to: null };
            scroll.setPointerCapture(e.pointerId);
            e.preventDefault();
            return;
        }
        const b = e.target.closest('.block');
        if (!b) {
            v.drag = { kind: 'seek', x0: e.clientX };
            scroll.setPointerCapture(e.pointerId);
            seekAt(e.clientX);
            return;
        }
        const layer = +b.dataset.layer, i = +b.dataset.index, rect = b.getBoundingClientRect();
        const edge = Math.min(6, rect.width / 3);
        const what = e.clientX - rect.left < edge ? 'start' : rect.right - e.clientX < edge ? 'end' : 'move';
        v.drag = { kind: what, layer, i, x0: e.clientX, moved: false, times: null };
        scroll.setPointerCapture(e.pointerId);
        e.preventDefault();
    });
    scroll.addEventListener('pointermove', (e) => {
        const d = v.drag;
        if (!d) {
            const b = e.target.closest && e.target.closest('.block');
            if (b) {
                const rect = b.getBoundingClientRect(), edge = Math.min(6, rect.width / 3);
                b.style.cursor = e.clientX - rect.left < edge || rect.right - e.clientX < edge ? 'ew-resize' : 'grab';
            }
            return;
        }
        if (d.kind === 'seek') {
            if (Math.abs(e.clientX - d.x0) >= 2) seekAt(e.clientX);
            return;
        }
        if (d.kind === 'key') {
            const dx = e.clientX - d.x0, dy = e.clientY - d.y0;
            if ((!d.moved && Math.max(Math.abs(dx), Math.abs(dy)) < 3) || v.stale) return;
            d.moved = true;
            d.to = keyDragged(d, dx, dy, e.shiftKey);
            const keys = movedKeys(d.track, d.group, d.to);
            v.preview = { track: d.track, keys };
            placeKeys(d.track, keys);
            if (!v.keySel || v.keySel[0] !== d.track || v.keySel[1] !== d.key) {
                v.keySel = [d.track, d.key];
                v.keyGroup = new Set(d.group);
                v.selected = null;
                markSelected();
            }
            describeKey(keys[d.key]);
            draw();
            return;
        }
        if (!d.moved && Math.abs(e.clientX - d.x0) < 3) return;
        if (v.stale) return;
        d.moved = true;
        d.times = dragged(d.layer, d.i, d.kind, (e.clientX - d.x0) / v.scale * 1e6, e.shiftKey);
        placeBlock(v.blocks[d.layer][d.i], d.layer, d.times[0], d.times[1]);
        if (!v.selected || v.selected[0] !== d.layer || v.selected[1] !== d.i) {
            v.selected = [d.layer, d.i];
            markSelected();
        }
        describe(d.times);
    });
    const endDrag = (e) => {
        const d = v.drag;
        v.drag = null;
        if (!d || d.kind === 'seek') return;
        if (d.kind === 'key') {
            v.preview = null;
            if (!d.moved && d.shift && v.keySel && v.keySel[0] === d.track) { // the keys from the one selected to this
                const a = Math.min(v.keySel[1], d.key), b = Math.max(v.keySel[1], d.key);
                selectKey(d.track, d.key, false, Array.from({ length: b - a + 1 }, (_, k) => a + k));
            } else if (!d.moved) selectKey(d.track, d.key);
            else if (d.to && (d.to.dt || d.to.step)) moveKeys(d.track, d.key, d.group, d.to);
            else place();
            v.touched = performance.now();
            return;
        }
        if (!d.moved) select(d.layer, d.i);
        else if (d.times) commit(d.layer, d.i, d.times[0], d.times[1], d.times[2]);
        else place();
        v.touched = performance.now();
    };
    scroll.addEventListener('pointerup', endDrag);
    scroll.addEventListener('pointercancel', () => {
        v.drag = null;
        v.preview = null;
        if (v.outline) place();
    });
    // The lane under client y.
    const laneAt = (clientY) => {
        const y = clientY - content.getBoundingClientRect().top;
        return v.lanes.find((l) => y >= l.y && y < l.y + l.h);
    };
    scroll.addEventListener('dblclick', (e) => {
        if (!v.outline) return;
        const b = e.target.closest('.block');
        if (b) editor.focus();
        const lane = !b && !e.target.closest('.key') && laneAt(e.clientY);
        if (lane && lane.kind === 'track' && !v.stale) {
            const [t, beat] = snap(timeAt(e.clientX), e.shiftKey, -1);
            addKey(lane.track, t, beat);
        }
    });
    // The shape menu of a key: right-click on it, or the bar's menu while a key is selected.
    const menu = $('tl-menu');
    function hideMenu() {
        menu.hidden = true;
    }
    SHAPES.forEach((name, shape) => {
        const o = document.createElement('button');
        o.textContent = name;
        o.dataset.shape = shape;
        o.onclick = () => {
            hideMenu();
            if (v.keySel && !v.stale) setShape(v.keySel[0], groupOf(...v.keySel), shape);
        };
        menu.appendChild(o);
        const opt = document.createElement('option');
        opt.value = shape;
        opt.textContent = name;
        $('tl-shape').appendChild(opt);
    });
    $('tl-shape').onchange = (e) => {
        if (v.keySel && !v.stale) setShape(v.keySel[0], groupOf(...v.keySel), +e.target.value);
    };
    scroll.addEventListener('contextmenu', (e) => {
        const key = e.target.closest('.key');
        if (!key) return;
        e.preventDefault();
        const ti = +key.dataset.track, ki = +key.dataset.key;
        if (!v.keySel || v.keySel[0] !== ti || !v.keyGroup.has(ki)) selectKey(ti, ki, false);
        const area = $('tl-area').getBoundingClientRect();
        menu.style.left = e.clientX - area.left + 'px';
        menu.style.top = e.clientY - area.top + 'px';
        menu.hidden = false;
    });
    scroll.addEventListener('scroll', () => {
        v.touched = performance.now();
        draw();
    });
    scroll.addEventListener('wheel', (e) => {
        if (!v.outline) return;
        e.preventDefault();
        if (e.ctrlKey || e.metaKey || e.altKey) zoom(Math.pow(1.0015, -e.deltaY), e.clientX);
        else scroll.scrollLeft += Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
    }, { passive: false });
    window.addEventListener('resize', () => v.outline && draw());

    // ---- keys, while the view has the focus ----
    // Left / Right the record before / after in the lane, Up / Down the nearest one in the
    // lane above / below; , and . move the record a frame earlier / later, with Shift a beat
    // (a second without a tempo); Enter shows its line in the editor; + and - zoom, F fits.
    function nudge(dir, byBeat) {
        const s = v.selected;
        if ((!s && !v.keySel) || v.stale) return;
        const r = s && v.outline.layers[s[0]][s[1]], tempo = v.outline.tempo;
        const step = (t) => {
            if (!byBeat) return [dir > 0 ? frameAfter(t) : frameBefore(t), -1];
            if (!tempo || t < tempo[1]) return [t + dir * 1e6, -1];
            // The whole beat after (before) t.
            let nb = Math.floor(beatOf(tempo, t) / 1e6) * 1e6;
            if (dir > 0) while (beatTime(tempo, nb) <= t) nb += 1e6;
            else while (nb >= 0 && beatTime(tempo, nb) >= t) nb -= 1e6;
            return nb < 0 ? [t - 1e6, -1] : [beatTime(tempo, nb), nb];
        };
        if (v.keySel) { // the keys selected: as the first of them moves, if they all can
            const [ti, ki] = v.keySel, keys = v.outline.tracks[ti][2], group = groupOf(ti, ki);
            const [t, beat] = step(keys[ki][0]), [lo, hi] = groupRoom(keys, group), dt = t - keys[ki][0];
            if (dt >= lo && dt <= hi) moveKeys(ti, ki, group, { dt, beat, dv: 0, step: null });
            return;
        }
        const [start, sb] = step(r[2]), [end, eb] = step(r[3]);
        if (start < 0) return;
        const t = moved(s[0], s[1], 'move', start, end, [sb, eb]);
        commit(s[0], s[1], t[0], t[1], t[2]);
    }
    function neighbour(dl, di) {
        const s = v.selected, L = v.outline.layers;
        if (!s) {
            const cur = (qv.current() || '').split(',');
            for (let l = 0; l < L.length; l++) if (L[l].length) return [l, Math.min(+cur[l] || 0, L[l].length - 1)];
            return null;
        }
        if (di) {
            const i = s[1] + di;
            return i >= 0 && i < L[s[0]].length ? [s[0], i] : null;
        }
        const t = L[s[0]][s[1]][2];
        for (let l = s[0] + dl; l >= 0 && l < L.length; l += dl) {
            if (!L[l].length) continue;
            let best = 0;
            L[l].forEach((r, i) => { if (Math.abs(r[2] - t) < Math.abs(L[l][best][2] - t)) best = i; });
            return [l, best];
        }
        return null;
    }
    const viewKeys = {
        ArrowLeft: () => neighbour(0, -1), ArrowRight: () => neighbour(0, 1),
        ArrowUp: () => neighbour(-1, 0), ArrowDown: () => neighbour(1, 0),
    };
    function takesKey(e) {
        if (!scroll.contains(e.target) || e.ctrlKey || e.metaKey || e.altKey) return false;
        return e.code in viewKeys || ['Comma', 'Period', 'Enter', 'Equal', 'Minus', 'NumpadAdd',
            'NumpadSubtract', 'KeyF', 'Delete', 'Backspace'].includes(e.code);
    }
    scroll.addEventListener('keydown', (e) => {
        if (!v.outline || !takesKey(e)) return;
        e.preventDefault();
        if (v.keySel && (e.code === 'ArrowLeft' || e.code === 'ArrowRight')) {
            const [ti, ki] = v.keySel, to = ki + (e.code === 'ArrowRight' ? 1 : -1);
            if (to >= 0 && to < v.outline.tracks[ti][2].length) selectKey(ti, to);
        } else if (e.code === 'Delete' || e.code === 'Backspace') {
            if (v.keySel && !v.stale) deleteKeys(v.keySel[0], groupOf(...v.keySel));
        } else if (e.code in viewKeys) {
            const to = viewKeys[e.code]();
            if (to) select(to[0], to[1]);
        } else if (e.code === 'Comma' || e.code === 'Period') {
            nudge(e.code === 'Period' ? 1 : -1, e.shiftKey);
        } else if (e.code === 'Enter') {
            const line = v.keySel ? v.outline.tracks[v.keySel[0]][1]
                : v.selected && v.outline.layers[v.selected[0]][v.selected[1]][0];
            if (line) {
                showLine(line);
                editor.focus();
            }
        } else if (e.code === 'Equal' || e.code === 'NumpadAdd') zoom(1.5);
        else if (e.code === 'Minus' || e.code === 'NumpadSubtract') zoom(1 / 1.5);
        else if (e.code === 'KeyF') fit();
    });
    $('tl-fit').onclick = fit;
    $('tl-in').onclick = () => zoom(1.5);
    $('tl-out').onclick = () => zoom(1 / 1.5);
    $('tl-undo').onclick = () => undoRedo(-1);
    $('tl-redo').onclick = () => undoRedo(1);
    const legend = $('tl-legend');
    for (const [name, colour] of FAMILIES) {
        const s = document.createElement('span');
        s.style.setProperty('--family', colour);
        s.textContent = name;
        legend.appendChild(s);
    }

    return {
        textChanged, showStarted, follow, takesKey, fit, select, selectKey, trackValue,
        // For tests and scripts: the client x of show time us, the view's scale.
        clientX: (us) => scroll.getBoundingClientRect().left - scroll.scrollLeft + x(us),
        get scale() { return v.scale; },
        setScale(pxPerSecond, atUs) {
            v.scale = pxPerSecond;
            place();
            scroll.scrollLeft = Math.max(0, x(atUs) - 40);
            v.touched = performance.now();
            draw();
        },
        get outline() { return v.outline; },
    };
})();
window.tlView = tlView;
