// web_main.cpp: the show in a browser page, the entry points its script calls.
//
// The engine runs as in an offline render (G_OFFLINE: it draws into
// g_screen and opens no SDL window or audio device); the page copies g_screen
// to its canvas and plays the sample through Web Audio. The live loop runs on
// the browser's animation frames through emscripten_set_main_loop and does
// what the native live loop does each frame: clock, skip key, schedule and
// present, one key event.
//
//   qv_play(text, path, at)   start a timeline (null = built-in) at a show time
//   qv_live()                 start the animation-frame loop (once)
//   qv_key(sym)               a key released on the page (SDL key symbols)
//   qv_render(k, n, fps, out) test mode: frames k.. at the fixed step, hashes out
//
// Everything runs on the page's main thread, so nothing here is shared with
// another thread.
#include "core/frame_hash.h"
#include "core/fx_registry.h"
#include "platform/fx_entry.h"
#include "core/show.h"
#include "core/timeline.h"
#include "core/tl_file.h"
#include "platform/g_screen.h"
#include "platform/i_input.h"
#include "platform/l_clock.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/q_num.h"
#include "platform/s_sound.h"

#include <SDL.h>
#include <cstdio>
#include <deque>
#include <emscripten.h>
#include <memory>
#include <string>

namespace {

enum State { IDLE, CATCHING_UP, PLAYING, ENDED };

// The replay before a later start runs in slices, so the page keeps drawing
// and taking input while it catches up.
constexpr int32_t CATCH_UP_SLICE_US = 25000;
constexpr int CATCH_UP_FPS = 60;

State state = IDLE;
bool started = false;            // show_startup ran and show_shutdown has not yet
std::unique_ptr<TlTimeline> now; // the file timeline being played (records point into it)
std::string error_text;
std::string timeline_text;
int32_t start_time = 0; // l_gettime reading of show time 0, moved back by skips
int32_t key = KEY_NONE;
int32_t catch_up_to = 0;  // show time the unseen replay runs up to
int64_t catch_up_k = 0;   // next frame of that replay
std::deque<int> released; // key releases from the page, one taken a frame

ShowOptions web_options() {
    ShowOptions o;
    o.render = true; // no SDL window or audio device: the page presents and plays
    o.data_dir = "/data";
    return o;
}

void stop_show() {
    if (!started) return;
    // The report of the run goes to the browser's console.
    show_shutdown(l_gettime(), start_time, stdout);
    started = false;
}

void begin_playing(int32_t at_us) {
    start_time = q_sub(l_gettime(), at_us);
    key = KEY_NONE;
    released.clear();
    state = PLAYING;
}

void catch_up_slice() {
    int32_t slice_start = l_gettime();
    while (q_sub(l_gettime(), slice_start) < CATCH_UP_SLICE_US) {
        int32_t t = show_time_at(catch_up_k, CATCH_UP_FPS);
        if (t >= catch_up_to) {
            // The last unseen frame is presented, so the canvas shows the new show.
            show_frame(catch_up_to);
            begin_playing(catch_up_to);
            return;
        }
        systemtime = t;
        show_schedule(t);
        catch_up_k++;
    }
}

int32_t next_key() {
    if (released.empty()) return KEY_NONE;
    int sym = released.front();
    released.pop_front();
    return i_translate(SDL_KEYUP, sym);
}

void live_frame() {
    if (state == CATCHING_UP) {
        catch_up_slice();
        return;
    }
    if (state != PLAYING) return;
    if (q_sub(l_gettime(), start_time) >= show_length_us) {
        state = ENDED;
        stop_show();
        return;
    }
    int32_t t = q_sub(l_gettime(), start_time);
    systemtime = t;
    if (key == KEY_SKIP) start_time = q_sub(start_time, 1000000);
    show_frame(t);
    EM_ASM(Module.qvPresent());
    key = next_key();
    if (key == KEY_QUIT) {
        state = ENDED;
        stop_show();
    }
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
    stop_show();
    for (std::string &f : slotfiles) f.clear();
    if (next)
        tl_install(*next);
    else
        timeline_builtin();
    now = std::move(next);
    error_text.clear();
    show_startup(web_options());
    started = true;
    catch_up_to = at_us > 0 && at_us < show_length_us ? at_us : 0;
    catch_up_k = 0;
    state = CATCHING_UP;
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char *qv_error() {
    return error_text.c_str();
}

// The built-in show in the timeline file format (what the editor opens with).
EMSCRIPTEN_KEEPALIVE const char *qv_builtin_text() {
    if (timeline_text.empty() && !tl_print_builtin(timeline_text, error_text)) return "";
    return timeline_text.c_str();
}

// The effect reference beside the editor, from the registry: what each
// effect does, the bitmaps it takes and the fields of its parameter block.
EMSCRIPTEN_KEEPALIVE const char *qv_reference() {
    static std::string text;
    if (!text.empty()) return text.c_str();
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry &e = *fx_registry[i];
        text += std::string(e.name) + ": " + e.summary + "\n";
        for (int b = 0; b < 3; b++) {
            const FxBitmapUse &u = e.bitmaps[b];
            if (!u.role) continue;
            text += std::string("  ") + "ABC"[b] + (u.needed ? "  " : "? ") + u.role;
            if (u.note) text += std::string(" (") + u.note + ")";
            text += "\n";
        }
        if (e.params)
            for (int f = 0; f < e.params->count; f++) {
                const FxField &fl = e.params->fields[f];
                text += std::string("  ") + fl.name + ": " + fl.meaning + ", " + fl.unit + ", " +
                        fl.range + "\n";
            }
        text += "\n";
    }
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void qv_live() {
    emscripten_set_main_loop(live_frame, 0, 0);
}

EMSCRIPTEN_KEEPALIVE void qv_key(int sym) {
    released.push_back(sym);
}

// 0 idle, 1 catching up, 2 playing, 3 ended.
EMSCRIPTEN_KEEPALIVE int qv_state() {
    return state;
}

EMSCRIPTEN_KEEPALIVE int32_t qv_time() {
    return systemtime;
}

EMSCRIPTEN_KEEPALIVE int32_t qv_length() {
    return show_length_us;
}

EMSCRIPTEN_KEEPALIVE const uint16_t *qv_screen() {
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
    int done = 0;
    for (int64_t k = (int64_t)k0; done < n && k < total; k++, done++) {
        int32_t t = show_time_at(k, fps);
        systemtime = t;
        // The screen is only needed for the last frame, which the page shows.
        show_frame(t, done + 1 == n || k + 1 == total);
        frame_hash_hex(frame_hash(textures[SLOT_FRAME_BUFFER]->pixels, 160 * 128 * 4),
                       out + 16 * done);
    }
    return done;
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
