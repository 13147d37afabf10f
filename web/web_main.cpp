// web_main.cpp: the show in a browser page, the entry points its script calls.
//
// The engine runs as in an offline render (G_OFFLINE: it draws into
// g_screen and opens no SDL window or audio device); the page copies the
// screen (with the panel over it) to its canvas and plays the sample through
// Web Audio. The live loop runs on the browser's animation frames through
// emscripten_set_main_loop and does what the native live loop does each
// frame: clock, the transport (frontend/transport.h: pause, exact seeks, steps,
// the loop, muting, the panel), present, one key event.
//
//   qv_play(text, path, at)   start a timeline (null = built-in) at a show time
//   qv_live()                 start the animation-frame loop (once)
//   qv_key(name, shift)       a key released on the page ("left", "p", "3", ...)
//   qv_render(k, n, fps, out) test mode: frames k.. at the fixed step, hashes out
//   qv_outline(text)          the records and tracks of a timeline text with their lines,
//                             for the page's timeline view
//   qv_warnings()             the warnings of the timeline qv_play last started
//   qv_current()              the current record of each layer of the show playing
//   qv_seek(t)                an exact seek, as the keys make
//
// Everything runs on the page's main thread, so nothing here is shared with
// another thread.
#include "engine/b_timing.h"
#include "frontend/frame_hash.h"
#include "frontend/fx_docs.h"
#include "engine/fx_registry.h"
#include "frontend/overlay.h"
#include "frontend/seek.h"
#include "engine/show.h"
#include "engine/timeline.h"
#include "frontend/tl_file.h"
#include "frontend/transport.h"
#include "platform/fx_entry.h"
#include "platform/g_screen.h"
#include "platform/i_input.h"
#include "platform/l_clock.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/q_num.h"
#include "platform/s_sound.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <deque>
#include <emscripten.h>
#include <memory>
#include <string>
#include <utility>

namespace {

enum State { IDLE, CATCHING_UP, PLAYING, ENDED };

// The replay before a later start runs in slices, so the page keeps drawing
// and taking input while it catches up.
constexpr int32_t CATCH_UP_SLICE_US = 25000;
constexpr int64_t CATCH_UP_STEP_FRAMES = 30;
constexpr int FPS = 60; // the grid of seeks and steps
// Each animation frame leaves time: the grid replay behind the show (the
// snapshots a later seek restores) runs in slices until this much of the
// frame is spent.
constexpr double FILL_BUDGET_MS = 4;
constexpr int64_t FILL_SLICE_FRAMES = 4;

State state = IDLE;
bool started = false;            // show_startup ran and show_shutdown has not yet
std::unique_ptr<TlTimeline> now; // the file timeline being played (records point into it)
std::string error_text;
std::string warning_text; // of the timeline playing, a line each
std::string timeline_text;
int32_t start_time = 0;                    // l_gettime reading of show time 0, moved back by skips
int32_t catch_up_to = 0;                   // show time the unseen replay runs up to
std::deque<std::pair<int, bool>> released; // key releases from the page, one taken a frame
Transport tr;
uint16_t shown[SCREEN_W * SCREEN_H]; // g_screen with the panel over it: what the canvas shows
OverlayInfo panel_info;
// Frames a second of the live loop, counted over half a second, for the panel.
int counted = 0;
int32_t count_start = 0;
float fps = 0;

// The page names its keys as key recordings do; the symbols are those of the
// SDL headers this build compiles against, which number keys unlike the
// native SDL 1.2.
struct PageKey {
    const char *name;
    int32_t sym;
};
const PageKey page_keys[] = {
    {"esc", SDLK_ESCAPE},    {"space", SDLK_SPACE},
    {"up", SDLK_UP},         {"down", SDLK_DOWN},
    {"left", SDLK_LEFT},     {"right", SDLK_RIGHT},
    {"pageup", SDLK_PAGEUP}, {"pagedown", SDLK_PAGEDOWN},
    {"home", SDLK_HOME},     {"tab", SDLK_TAB},
    {",", SDLK_COMMA},       {".", SDLK_PERIOD},
    {"[", SDLK_LEFTBRACKET}, {"]", SDLK_RIGHTBRACKET},
    {"-", SDLK_MINUS},       {"p", SDLK_p},
    {"l", SDLK_l},           {"0", SDLK_0},
    {"1", SDLK_1},           {"2", SDLK_2},
    {"3", SDLK_3},           {"4", SDLK_4},
    {"5", SDLK_5},           {"6", SDLK_6},
    {"7", SDLK_7},           {"8", SDLK_8},
    {"9", SDLK_9},
};

ShowOptions web_options() {
    ShowOptions o;
    o.render = true; // no SDL window or audio device: the page presents and plays
    o.data_dir = "/data";
    return o;
}

void stop_show() {
    if (!started) return;
    seek_shutdown();
    // The report of the run goes to the browser's console.
    show_shutdown(l_gettime(), start_time, stdout);
    started = false;
}

// The screen to the canvas, with the panel over a copy when it is on (so the
// frame, a saved PNG and the hashes never hold it).
void present() {
    memcpy(shown, g_screen, sizeof shown);
    if (tr.panel) {
        tr.lines = now ? &now->lines : &tl_builtin_lines();
        tr_panel(tr, panel_info);
        panel_info.fps = fps;
        ov_draw(shown, panel_info);
    }
    EM_ASM(Module.qvPresent());
}

// The transport's hooks: the sound follows its seeks and its pause.
void tr_draw(int32_t t) {
    systemtime = t;
    seek_frame(t, tr_hidden(tr));
    present();
    counted++;
}

void tr_moved(int32_t t) {
    start_time = q_sub(l_gettime(), t);
    EM_ASM(Module.qvSoundMoved());
}

void tr_pause_sound(bool paused) {
    EM_ASM({ Module.qvSoundPaused($0); }, paused);
}

void end_show() {
    state = ENDED;
    stop_show();
}

// The replay up to the start, a few frames at a time from the state reached,
// taking the snapshots of the part it passes; then the frame at the start.
void catch_up_slice() {
    int32_t slice_start = l_gettime();
    const int64_t target = seek_frames_before(catch_up_to, FPS);
    while (q_sub(l_gettime(), slice_start) < CATCH_UP_SLICE_US) {
        int64_t k = seek_grid_frame();
        if (k < 0 || k + CATCH_UP_STEP_FRAMES >= target) {
            released.clear();
            state = PLAYING;
            tr_jump(tr, catch_up_to);
            return;
        }
        seek_to(show_time_at(k + CATCH_UP_STEP_FRAMES, FPS));
    }
}

void count_fps() {
    int32_t now_us = l_gettime();
    int32_t span = q_sub(now_us, count_start);
    if (span >= 500000) {
        fps = (float)counted * 1000000.0f / (float)span;
        counted = 0;
        count_start = now_us;
    }
}

// One key a frame, as the native window takes one event a frame: Esc ends
// the show, Space skips a second, Up and Down switch the presentation (in
// i_translate), the rest goes to the transport.
void take_key() {
    if (released.empty()) return;
    auto [sym, shift] = released.front();
    released.pop_front();
    int32_t code = i_translate(SDL_KEYUP, sym);
    if (code == KEY_QUIT)
        end_show();
    else if (code == KEY_SKIP)
        start_time = q_sub(start_time, 1000000); // the state catches up one record a frame
    else
        tr_key(tr, sym, shift);
}

// Playing draws at clock times, off the grid, so no replay passes the
// snapshot times: the snapshots follow the show in the frame's spare time.
void fill_snapshots(double frame_began) {
    while (emscripten_get_now() - frame_began < FILL_BUDGET_MS &&
           seek_fill(tr.shown_t, FILL_SLICE_FRAMES) > 0) {
    }
}

void live_frame() {
    if (state == CATCHING_UP) {
        catch_up_slice();
        return;
    }
    if (state != PLAYING) return;
    if (!tr.paused) {
        double began = emscripten_get_now();
        if (!tr_play(tr, q_sub(l_gettime(), start_time))) {
            end_show();
            return;
        }
        fill_snapshots(began);
    } else {
        present(); // the panel's time and marks change while paused too
    }
    count_fps();
    take_key();
}

} // namespace

extern "C" {

// Starts the timeline in `text` (null: the built-in show) at show time at_us,
// after running the part before it unseen. `path` names the timeline in
// messages and relative picture names are read beside it. On a mistake
// returns 0, leaves the message in qv_error() and the show that was playing
// plays on.
EMSCRIPTEN_KEEPALIVE int qv_play(const char *text, const char *path, int32_t at_us) {
    std::unique_ptr<TlTimeline> next;
    m_datadir = web_options().data_dir; // the checks look for built-in pictures there
    if (text) {
        next = std::make_unique<TlTimeline>();
        if (!tl_parse(text, path, *next, error_text) || !tl_check_pictures(*next, error_text) ||
            !tl_check_contracts(*next, error_text) || !tl_check_media(*next, error_text))
            return 0;
    }
    // Set-ups that cannot show anything: the page shows them, the show plays.
    warning_text.clear();
    if (next)
        for (const std::string &w : tl_warnings(*next)) warning_text += w + "\n";
    stop_show();
    for (std::string &f : slotfiles) f.clear();
    for (const WordsLook *&w : slotwords) w = nullptr;
    s_fade = {};
    if (next)
        tl_install(*next);
    else
        timeline_builtin();
    now = std::move(next);
    error_text.clear();
    show_startup(web_options());
    started = true;
    seek_init(FPS);
    catch_up_to = at_us > 0 && at_us < show_length_us ? at_us : 0;
    // The pause, the loop and the choice of layers stay through an edit.
    tr.fps = FPS;
    tr.draw = tr_draw;
    tr.moved = tr_moved;
    tr.pause_sound = tr_pause_sound;
    tr.shown_t = catch_up_to;
    tr.drawn = false;
    int layers = 0;
    while (Stageline[layers]) layers++;
    if (tr.solo >= layers) tr.solo = -1;
    count_start = l_gettime();
    counted = 0;
    state = CATCHING_UP;
    return 1;
}

// The records of the timeline in `text` as JSON, for the timeline view: the
// show's length, the tempo (null without one) and, for each layer, each
// record as [line, effect, start, end, block name (NAME* for a changed
// copy) or "", "START END" as
// written] (times were checked, so they need no escaping); and each track as
// [name, line, [[time, value, shape 0..3 (step, linear, smooth, ramp)], ...]],
// values with 17 digits so the page reads back the very doubles the engine
// uses. Parsed only (its
// pictures and music are not looked at), so the view can follow text that
// does not play yet. Empty on a mistake, with the message in qv_error().
EMSCRIPTEN_KEEPALIVE const char *qv_outline(const char *text) {
    static std::string json;
    TlTimeline tl;
    json.clear();
    if (!tl_parse(text, "/user/timeline", tl, error_text)) return "";
    json = "{\"length\":" + std::to_string(tl.length_us) + ",\"tempo\":";
    if (tl.tempo.bpm_micro)
        json += "[" + std::to_string(tl.tempo.bpm_micro) + "," +
                std::to_string(tl.tempo.offset_us) + "]";
    else
        json += "null";
    json += ",\"layers\":[";
    for (size_t l = 0; l < tl.layers.size(); l++) {
        json += l ? ",[" : "[";
        for (size_t r = 0; r < tl.lines[l].size(); r++) {
            const Stage &s = tl.layers[l][r];
            const FxEntry *e = fx_find_ops(s.init, s.render, s.done);
            std::string block;
            const TlBlock *b = (const TlBlock *)s.params;
            if (b && b >= tl.blocks.data() && b < tl.blocks.data() + tl.blocks.size()) {
                // A record's own copy of a named block (@NAME field=value) shows as NAME*.
                const TlBlockInfo &info = tl.block_info[(size_t)(b - tl.blocks.data())];
                block = info.name;
                if (block.empty() && info.base >= 0)
                    block = tl.block_info[(size_t)info.base].name + "*";
            }
            json += (r ? ",[" : "[") + std::to_string(tl.lines[l][r]) + ",\"" +
                    (e ? e->name : "?") + "\"," + std::to_string(s.start_us) + "," +
                    std::to_string(s.end_us) + ",\"" + block + "\",\"" + tl.times[l][r] + "\"]";
        }
        json += "]";
    }
    json += "],\"tracks\":[";
    for (size_t i = 0; i < tl.tracks.size(); i++) {
        json += (i ? ",[\"" : "[\"") + tl.tracks[i].name + "\"," +
                std::to_string(tl.tracks[i].line) + ",[";
        const Track &keys = tl.track_set.tracks[i];
        for (size_t k = 0; k < keys.size(); k++) {
            char value[32];
            snprintf(value, sizeof value, "%.17g", keys[k].value);
            json += (k ? ",[" : "[") + std::to_string(keys[k].t_us) + "," + value + "," +
                    std::to_string((int)keys[k].mode) + "]";
        }
        json += "]]";
    }
    json += "]}";
    return json.c_str();
}

// The index of each layer's current record in the show playing (its record
// count once the layer has ended), comma-separated.
EMSCRIPTEN_KEEPALIVE const char *qv_current() {
    static std::string text;
    text.clear();
    if (!started) return "";
    for (int n = 0; n < timeline_layer_count() && Stageline[n]; n++)
        text += (n ? "," : "") + std::to_string(Stageline[n] - timeline_layer(n));
    return text.c_str();
}

// Shows the frame at show time t exactly, as a seek by the keys does; while
// a new show still catches up, it catches up to t instead.
EMSCRIPTEN_KEEPALIVE void qv_seek(int32_t t) {
    if (state == PLAYING)
        tr_jump(tr, t);
    else if (state == CATCHING_UP)
        catch_up_to = tr_clamp(t);
}

EMSCRIPTEN_KEEPALIVE const char *qv_warnings() {
    return warning_text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char *qv_error() {
    return error_text.c_str();
}

// The built-in show in the timeline file format (what the editor opens with).
EMSCRIPTEN_KEEPALIVE const char *qv_builtin_text() {
    if (timeline_text.empty() && !tl_print_builtin(timeline_text, error_text)) return "";
    return timeline_text.c_str();
}

// The effect reference beside the editor: every effect as --describe prints
// it, in the registry's order, from the same entries.
EMSCRIPTEN_KEEPALIVE const char *qv_reference() {
    static std::string text;
    if (!text.empty()) return text.c_str();
    for (int i = 0; i < fx_registry_count; i++) text += fx_describe(fx_registry[i]) + "\n";
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void qv_live() {
    emscripten_set_main_loop(live_frame, 0, 0);
}

// A key released on the page, by its name above; other keys do nothing.
EMSCRIPTEN_KEEPALIVE void qv_key(const char *name, int shift) {
    for (const PageKey &k : page_keys)
        if (!strcmp(k.name, name)) released.emplace_back(k.sym, shift != 0);
}

// 0 idle, 1 catching up, 2 playing, 3 ended.
EMSCRIPTEN_KEEPALIVE int qv_state() {
    return state;
}

EMSCRIPTEN_KEEPALIVE int32_t qv_time() {
    return systemtime;
}

// The transport: bit 0 paused, bit 1 looping, bit 2 the panel shown; the
// loop marks (-1 unset).
EMSCRIPTEN_KEEPALIVE int qv_transport() {
    return (tr.paused ? 1 : 0) | (tr.looping ? 2 : 0) | (tr.panel ? 4 : 0);
}
// Pauses or goes on as P does (the page's button that plays from the start).
EMSCRIPTEN_KEEPALIVE void qv_set_paused(int paused) {
    if (started) tr_set_paused(tr, paused != 0);
}
EMSCRIPTEN_KEEPALIVE int32_t qv_loop_start() {
    return tr.loop_a;
}
EMSCRIPTEN_KEEPALIVE int32_t qv_loop_end() {
    return tr.loop_b;
}

// The hash of the frame in the frame buffer (16 hex digits, as the test mode
// gives them) and the show time it was drawn at.
EMSCRIPTEN_KEEPALIVE const char *qv_frame_hash() {
    static char hex[17];
    frame_hash_hex(frame_hash(textures[SLOT_FRAME_BUFFER]->pixels, 160 * 128 * 4), hex);
    return hex;
}
EMSCRIPTEN_KEEPALIVE int32_t qv_shown_time() {
    return tr.shown_t;
}

EMSCRIPTEN_KEEPALIVE int32_t qv_length() {
    return show_length_us;
}

// What the canvas shows (the panel over the screen when it is on), and the
// screen alone (the frame's presentation, what a saved PNG holds).
EMSCRIPTEN_KEEPALIVE const uint16_t *qv_screen() {
    return shown;
}
EMSCRIPTEN_KEEPALIVE const uint16_t *qv_frame_screen() {
    return g_screen;
}

EMSCRIPTEN_KEEPALIVE int qv_with_borders() {
    return with_borders;
}

// The soundtrack as the device would be fed it (the built-in sample scaled,
// or the music), its format, and where a start at show time t takes it up.
EMSCRIPTEN_KEEPALIVE const uint8_t *qv_sample() {
    return s_sample() ? s_sample()->data : nullptr;
}
EMSCRIPTEN_KEEPALIVE int32_t qv_sample_size() {
    return sample ? sample->size : 0;
}
EMSCRIPTEN_KEEPALIVE int qv_sample_rate() {
    return s_format.rate;
}
EMSCRIPTEN_KEEPALIVE int qv_sample_channels() {
    return s_format.channels;
}
EMSCRIPTEN_KEEPALIVE int qv_sample_bits() {
    return s_format.bits;
}
EMSCRIPTEN_KEEPALIVE int32_t qv_sample_start(int32_t t) {
    return s_buffer_start(t);
}

// Test mode: frames k0 .. k0 + n - 1 of the started show at the fixed step of
// `fps`, without waiting for the display; each frame's hash goes to `out` as
// 16 hex digits. Returns the frames rendered (fewer at the end of the show).
EMSCRIPTEN_KEEPALIVE int qv_render(double k0, int n, int fps, char *out) {
    state = IDLE;
    ShowOptions o = web_options();
    o.fps = fps;
    int64_t total = show_render_frames(o, nullptr, show_length_us);
    // No timing report comes of the test mode, and each clock reading here is a call
    // out to the page's script: two a record a frame.
    b_timed = false;
    int done = 0;
    for (int64_t k = (int64_t)k0; done < n && k < total; k++, done++) {
        int32_t t = show_time_at(k, fps);
        systemtime = t;
        // The screen is only needed for the last frame, which the page shows.
        show_frame(t, done + 1 == n || k + 1 == total);
        frame_hash_hex(frame_hash(textures[SLOT_FRAME_BUFFER]->pixels, 160 * 128 * 4),
                       out + 16 * done);
    }
    b_timed = true;
    memcpy(shown, g_screen, sizeof shown);
    return done;
}

// Figures of exact seeking in the page, which the browser tests print: the
// first pass through the show playing (which takes the snapshots), then the
// slowest and the mean seek over the whole show, each target the farthest
// from its snapshot and reached from elsewhere (a restore and the replay);
// the snapshots held,
// their interval in frames and their memory in MB. The show then goes on from
// the frame it showed.
EMSCRIPTEN_KEEPALIVE const char *qv_seek_figures() {
    static char text[128];
    const int64_t frames = seek_frames_before(show_length_us, FPS);
    double t0 = emscripten_get_now();
    seek_to(show_time_at(frames - 1, FPS));
    const double first = emscripten_get_now() - t0;
    double worst = 0, total = 0;
    int n = 0;
    const int64_t step = seek_stats().interval;
    for (int64_t k = step - 1; k < frames; k += step, n++) {
        seek_left_grid(); // as if from far away: a restore, then the replay
        int32_t t = show_time_at(k, FPS);
        t0 = emscripten_get_now();
        seek_to(t);
        seek_frame(t);
        double ms = emscripten_get_now() - t0;
        worst = ms > worst ? ms : worst;
        total += ms;
    }
    SeekStats st = seek_stats();
    snprintf(text, sizeof text, "%.0f %.1f %.2f %d %lld %.1f", first, worst, total / (n ? n : 1),
             st.snapshots, (long long)st.interval, (double)st.bytes / (1 << 20));
    if (state == PLAYING) tr_jump(tr, tr.shown_t);
    return text;
}

// Frames in a render of the started show at `fps`.
EMSCRIPTEN_KEEPALIVE double qv_render_frames(int fps) {
    ShowOptions o = web_options();
    o.fps = fps;
    return (double)show_render_frames(o, nullptr, show_length_us);
}

} // extern "C"

int main() {
    // The page calls in once the runtime is up; the runtime stays after main.
    return 0;
}
