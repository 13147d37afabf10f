// live.cpp: the live frame loop with pause, exact seeks, stepping, a loop,
// the panel, muting, key recordings and reloading on change.
#include "live.h"

#include "engine/b_timing.h"
#include "capture.h"
#include "engine/fx_registry.h"
#include "out_files.h"
#include "overlay.h"
#include "reload.h"
#include "seek.h"
#include "engine/stage.h"
#include "engine/timeline.h"
#include "tl_file.h"
#include "transport.h"
#include "watch.h"
#include "platform/g_screen.h"
#include "platform/i_input.h"
#include "platform/l_clock.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/q_num.h"
#include "platform/s_sound.h"

#include <algorithm>
#include <SDL.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

struct KeyName {
    int32_t sym;
    const char *name;
};
const KeyName key_names[] = {
    {SDLK_ESCAPE, "esc"},
    {SDLK_SPACE, "space"},
    {SDLK_UP, "up"},
    {SDLK_DOWN, "down"},
    {SDLK_p, "p"},
    {SDLK_LEFT, "left"},
    {SDLK_RIGHT, "right"},
    {SDLK_PAGEUP, "pageup"},
    {SDLK_PAGEDOWN, "pagedown"},
    {SDLK_HOME, "home"},
    {SDLK_COMMA, ","},
    {SDLK_PERIOD, "."},
    {SDLK_LEFTBRACKET, "["},
    {SDLK_RIGHTBRACKET, "]"},
    {SDLK_l, "l"},
    {SDLK_TAB, "tab"},
    {SDLK_F11, "f11"},
    {SDLK_MINUS, "-"},
    {SDLK_0, "0"},
    {SDLK_1, "1"},
    {SDLK_2, "2"},
    {SDLK_3, "3"},
    {SDLK_4, "4"},
    {SDLK_5, "5"},
    {SDLK_6, "6"},
    {SDLK_7, "7"},
    {SDLK_8, "8"},
    {SDLK_9, "9"},
    {LIVE_QUIT, "quit"},
};

struct Live {
    const ShowOptions *o = nullptr;
    int32_t session_start = 0; // clock reading when the show started playing
    int32_t start_time = 0;    // clock reading of show time 0
    Transport tr;              // pause, seeks, steps, the loop, muting, the panel
    int32_t skipped = 0;       // seconds skipped with Space, in microseconds: they count as played
    std::string error;         // of the last reload, shown until a good one
    std::vector<LiveKey> script;
    size_t next_key = 0;
    FILE *record = nullptr;
    FILE *dump = nullptr;
    // Frames a second, counted over half a second.
    int counted = 0;
    int32_t count_start = 0;
    float fps = 0;
    OverlayInfo info;
    // Reloading.
    const TlTimeline *timeline = nullptr;
    std::unique_ptr<TlTimeline> loaded;   // the timeline of the last good reload
    std::unique_ptr<TlTimeline> previous; // the one it replaced, while it may come back
    int32_t fill_cost = 0;                // microseconds the last slice of snapshot filling took
    std::string sound_read;               // sound_stamp() of the soundtrack playing
    std::string frame_read;               // frame_stamp() of the frame picture shown
};

Live lv;

void draw_overlay(uint16_t *screen) {
    ov_draw(screen, lv.info);
}

int layer_count() {
    int n = 0;
    while (Stageline[n]) n++;
    return n;
}

void update_overlay() {
    if (!lv.tr.panel && lv.error.empty()) {
        g_overlay = nullptr;
        return;
    }
    g_overlay = draw_overlay;
    lv.tr.lines = lv.timeline ? &lv.timeline->lines : &tl_builtin_lines();
    tr_panel(lv.tr, lv.info);
    lv.info.fps = lv.fps;
    lv.info.error = lv.error;
}

// A replay that takes more than a moment (the first pass into a part of the
// show not yet seen, a reload far from its change) shows how far it has come.
void show_progress(int64_t done, int64_t total) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point began, shown;
    Clock::time_point now = Clock::now();
    if (done == 0) {
        began = shown = now;
        return;
    }
    if (now - began < std::chrono::milliseconds(150) || now - shown < std::chrono::milliseconds(50))
        return;
    shown = now;
    static OverlayInfo info;
    char line[64];
    snprintf(line, sizeof line, "REPLAYING %.1f OF %.1f S", (double)done / lv.o->fps,
             (double)total / lv.o->fps);
    info.replay = line;
    info.replay_part = (float)done / (float)total;
    auto saved = g_overlay;
    g_overlay = [](uint16_t *screen) { ov_draw(screen, info); };
    g_present();
    g_overlay = saved;
}

void draw(int32_t t) {
    systemtime = t;
    capture_record(t);
    seek_frame(t, tr_hidden(lv.tr));
    capture_dump_frame(*lv.o, lv.dump);
    lv.counted++;
}

// The transport's hooks: its frames carry the panel, and the clock and the
// sound follow its seeks and its pause.
void tr_draw(int32_t t) {
    update_overlay();
    draw(t);
}

void tr_moved(int32_t t) {
    lv.start_time = q_sub(l_gettime(), t);
    s_seek(capture_sound_start(t));
}

void tr_pause_sound(bool paused) {
    s_pause(paused);
}

void handle_key(int32_t sym, bool shift) {
    if (tr_key(lv.tr, sym, shift)) return;
    switch (sym) {
    case SDLK_F11:
        g_toggle_fullscreen();
        break;
    case SDLK_SPACE:
        // The skip moves the clock; the state catches up one record a frame.
        lv.start_time = q_sub(lv.start_time, 1000000);
        lv.skipped = q_add(lv.skipped, 1000000);
        break;
    default:
        break;
    }
}

// The next key: a due one from the recording, else one window event.
IEvent next_event() {
    int32_t now = q_sub(l_gettime(), lv.session_start);
    if (lv.next_key < lv.script.size() && lv.script[lv.next_key].at_us <= now) {
        const LiveKey &k = lv.script[lv.next_key++];
        if (k.sym == LIVE_QUIT) return {KEY_QUIT, 0, false};
        int32_t code = i_translate(SDL_KEYUP, k.sym);
        return {code, k.sym, k.shift};
    }
    IEvent ev = i_getevent();
    if (ev.code == KEY_QUIT && ev.sym == 0) ev.sym = LIVE_QUIT;
    return ev;
}

void record_key(const IEvent &ev) {
    if (!lv.record || !ev.sym) return;
    std::string name = live_key_name(ev.sym, ev.shift);
    if (name.empty()) return;
    int32_t at = q_sub(l_gettime(), lv.session_start);
    if (fprintf(lv.record, "%d %s\n", at, name.c_str()) < 0 || fflush(lv.record) != 0)
        m_fatalf("Cannot write key recording %s: %s", lv.o->record_keys_file.c_str(),
                 strerror(errno));
}

// Applies one event; false when the show should end.
bool apply(const IEvent &ev) {
    record_key(ev);
    if (ev.code == KEY_QUIT) return false;
    if (ev.sym && ev.sym != LIVE_QUIT) handle_key(ev.sym, ev.shift);
    return true;
}

// --- Reloading -----------------------------------------------------------

// A reload's mistake: on stderr, and in the window until a reload succeeds.
// A file's several mistakes come one a line; the window shows the first.
void show_error(const std::string &error) {
    size_t more = (size_t)std::count(error.begin(), error.end(), '\n');
    lv.error = error.substr(0, error.find('\n'));
    if (more) lv.error += " (" + std::to_string(more) + " more on standard error)";
    for (size_t at = 0; at <= error.size();) {
        size_t nl = std::min(error.find('\n', at), error.size());
        fprintf(stderr, "quorvane: %.*s\n", (int)(nl - at), error.c_str() + at);
        at = nl + 1;
    }
}

// The soundtrack's file (the music the timeline names, or the built-in
// sample).
std::string sound_path() {
    return s_musicfile.empty() ? m_datapath("sfx/sample.raw") : s_musicfile;
}

// A file as it is on disk now, to tell when a reload has to read it again.
std::string file_stamp(const std::string &path) {
    std::string stamp = path;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        for (long long v : {(long long)st.st_dev, (long long)st.st_ino, (long long)st.st_size,
                            (long long)st.st_mtim.tv_sec, (long long)st.st_mtim.tv_nsec})
            stamp += " " + std::to_string(v);
    return stamp;
}

bool changed_since(const std::string &path, int64_t since) {
    struct stat st;
    return since >= 0 && stat(path.c_str(), &st) == 0 &&
           (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec >= since;
}

// The soundtrack's file and how much of it the show plays.
std::string sound_stamp() {
    return file_stamp(sound_path()) + " " + std::to_string(s_music_max_us) + " " +
           std::to_string(s_fade.in_us) + " " + std::to_string(s_fade.out_us) + " " +
           std::to_string(s_fade.end_us);
}

// The frame picture is drawn around the frame by the presentation and is no
// part of the show's state: a new one needs no replay, only a new drawing.
std::string frame_stamp() {
    return g_framefile == "none" ? "none" : file_stamp(g_framepath());
}

// Reads the soundtrack and the frame picture again when a reload changed
// them, or their files changed; one that cannot be read stays as it was and
// its message is shown.
void reload_media(int32_t t) {
    auto refresh = [](const std::string &stamp, std::string &read, auto load) {
        if (stamp == read) return;
        std::string error;
        if (load(error))
            read = stamp;
        else
            show_error(error);
    };
    refresh(sound_stamp(), lv.sound_read, [t](std::string &e) { return s_reload(t, e); });
    refresh(frame_stamp(), lv.frame_read, [](std::string &e) { return g_reload_frame(e); });
}

void watch_files(int64_t since = -1) {
    std::vector<std::string> files;
    if (!lv.o->timeline_file.empty()) files.push_back(lv.o->timeline_file);
    files.push_back(sound_path());
    if (g_framefile != "none") files.push_back(g_framepath());
    if (lv.timeline)
        for (const TlPicture &p : lv.timeline->pictures)
            files.push_back(tl_picture_path(*lv.timeline, p));
    watch_start(files, {m_datapath("gfx")}, since);
}

// The show as it is now shown at t, after a reload or a return to the
// show before it: the window, the clock and the sound follow.
void shown_anew(int32_t t) {
    lv.tr.solo = lv.tr.solo < layer_count() ? lv.tr.solo : -1;
    update_overlay();
    draw(t);
    lv.tr.shown_t = t;
    lv.tr.drawn = true;
    lv.start_time = q_sub(l_gettime(), t);
}

// Runs `f` (frames, keys, replays). A fatal error of a show a reload put in
// place brings back the show it replaced, at the time of the frame that
// failed, with the error on screen; the show goes on.
void guarded(std::function<void()> f) {
    std::string error;
    int32_t t = 0;
    while (!reload_draw(f, lv.o->fps, t, error)) {
        std::unique_ptr<TlTimeline> back;
        if (lv.previous && reload_playing() == lv.previous.get()) back = std::move(lv.previous);
        lv.previous.reset();
        lv.loaded = std::move(back);
        lv.timeline = reload_playing();
        show_error(error);
        watch_files();
        reload_media(t);
        s_seek(capture_sound_start(t));
        // The show that is back draws the frame that failed.
        f = [t] { shown_anew(t); };
    }
}

// Reloads the timeline file and every picture at the show time shown. A
// mistake leaves the old show playing and its message on screen.
void reload() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point began = Clock::now();
    auto fresh = std::make_unique<TlTimeline>();
    std::string error;
    int32_t t = lv.tr.shown_t;
    const bool file = !lv.o->timeline_file.empty();
    bool ok = !file || tl_load(lv.o->timeline_file, *fresh, error);
    if (ok) ok = reload_show(file ? fresh.get() : nullptr, t, lv.o->fps, error);
    if (ok) {
        if (file) {
            for (const std::string &w : tl_warnings(*fresh))
                fprintf(stderr, "quorvane: %s\n", w.c_str());
            lv.previous = std::move(lv.loaded);
            lv.loaded = std::move(fresh);
        }
        lv.timeline = reload_playing();
        lv.error.clear();
        int64_t from = seek_frames_before(t, lv.o->fps) - seek_stats().replayed;
        // A new or changed soundtrack joins the show at the time shown.
        reload_media(t);
        fprintf(stderr, "quorvane: reloaded at %.3f s, replayed from %.3f s in %.0f ms\n",
                t * 0.000001, show_time_at(from, lv.o->fps) * 0.000001,
                std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    } else {
        show_error(error);
    }
    watch_files();
    if (ok) {
        guarded([t] { shown_anew(t); });
    } else {
        update_overlay();
        g_present(); // the show was not touched: the error over the frame shown
    }
}

void sleep_for_cap(int32_t frame_began) {
    if (lv.o->max_fps <= 0) return;
    int32_t due = q_add(frame_began, 1000000 / lv.o->max_fps);
    int32_t left = q_sub(due, l_gettime());
    if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
}

// Plain playback draws at clock times, off the fixed grid, so no replay
// passes the snapshot times: the grid replay follows the show in slices, in
// the time a frame cap leaves (else one slice a frame), so that a seek or a
// reload near the time shown replays less than one interval.
void fill_snapshots(int32_t frame_began) {
    constexpr int64_t slice = 4; // grid frames
    if (lv.o->max_fps <= 0) {
        seek_fill(lv.tr.shown_t, slice);
        return;
    }
    int32_t due = q_add(frame_began, 1000000 / lv.o->max_fps);
    for (;;) {
        int32_t before = l_gettime();
        if (q_sub(due, before) <= lv.fill_cost || seek_fill(lv.tr.shown_t, slice) == 0) break;
        lv.fill_cost = q_sub(l_gettime(), before);
    }
}

void count_fps() {
    int32_t now = l_gettime();
    int32_t span = q_sub(now, lv.count_start);
    if (span >= 500000) {
        lv.fps = (float)lv.counted * 1000000.0f / (float)span;
        lv.counted = 0;
        lv.count_start = now;
    }
}

} // namespace

std::string live_key_name(int32_t sym, bool shift) {
    for (const KeyName &k : key_names)
        if (k.sym == sym) return (shift && sym != LIVE_QUIT ? "shift+" : "") + std::string(k.name);
    return "";
}

bool live_read_keys(const std::string &path, std::vector<LiveKey> &out, std::string &error) {
    // Read as a times file is: a regular file of bounded size, never a FIFO
    // or a device.
    std::vector<uint8_t> bytes;
    std::string why;
    bool missing;
    if (!m_readwhole(path, SHOW_MAX_TIMES_FILE, "key recording", bytes, why, missing)) {
        error = "cannot read key recording " + path + ": " + why;
        return false;
    }
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    int n = 0;
    int64_t last = 0;
    while (std::getline(in, line)) {
        n++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string where = path + ":" + std::to_string(n) + ": ";
        size_t sp = line.find(' ');
        int64_t at = 0;
        bool ok = sp != std::string::npos && sp > 0;
        for (size_t i = 0; ok && i < sp; i++)
            ok = line[i] >= '0' && line[i] <= '9' && (at = at * 10 + (line[i] - '0')) <= INT32_MAX;
        if (!ok) {
            error = where + "expected microseconds, a space and a key name, got \"" + line + "\"";
            return false;
        }
        if (at < last) {
            error = where + "time " + std::to_string(at) + " is earlier than the line before";
            return false;
        }
        last = at;
        std::string name = line.substr(sp + 1);
        bool shift = name.rfind("shift+", 0) == 0;
        if (shift) name = name.substr(6);
        const KeyName *found = nullptr;
        for (const KeyName &k : key_names)
            if (name == k.name) found = &k;
        if (!found) {
            error = where + "unknown key \"" + name + "\"";
            return false;
        }
        out.push_back({(int32_t)at, found->sym, shift});
    }
    return true;
}

int live_run(const ShowOptions &o) {
    lv = Live();
    lv.o = &o;
    lv.timeline = o.timeline;
    lv.tr.fps = o.fps;
    lv.tr.draw = tr_draw;
    lv.tr.moved = tr_moved;
    lv.tr.pause_sound = tr_pause_sound;
    std::string error;
    if (!o.keys_file.empty() && !live_read_keys(o.keys_file, lv.script, error))
        m_fatalf("%s", error.c_str());
    if (!o.record_keys_file.empty()) {
        // Written beside its name and renamed into place when the show ends
        // (Esc, a window close or its end), never over an input.
        lv.record = out_open(o.record_keys_file, "key recording", error);
        if (!lv.record) m_fatalf("%s", error.c_str());
    }
    lv.dump = capture_open_dump(o);
    // A later start first plays the earlier part unseen at the fixed step, so
    // palettes, particles and trails are where they would be; the run's times
    // record lists those frames too.
    seek_init(o.fps);
    // The pictures as read, before any frame draws (sharing what the
    // snapshot at show time 0 keeps of them).
    if (o.watch) reload_init(o.timeline);
    seek_progress = show_progress;
    for (int64_t k = 0; show_time_at(k, o.fps) < o.start_us; k++)
        capture_record(show_time_at(k, o.fps));
    int32_t start = tr_clamp(o.start_us);
    seek_to(start);
    lv.tr.shown_t = start;
    if (o.watch) {
        // A file saved since the program first read it is read again at the
        // first reload, which the watch makes at once.
        lv.sound_read = changed_since(sound_path(), o.first_read) ? "" : sound_stamp();
        lv.frame_read = changed_since(g_framepath(), o.first_read) ? "" : frame_stamp();
        watch_files(o.first_read);
    }
    b_reset();
    s_seek(capture_sound_start(start));
    s_start();
    lv.session_start = l_gettime();
    lv.start_time = q_sub(lv.session_start, start);
    lv.count_start = lv.session_start;
    bool going = apply(next_event());
    bool first = !lv.tr.drawn;
    while (going) {
        int32_t began = l_gettime();
        if (first) {
            // The first frame is the start itself, so it is exact too.
            lv.start_time = q_sub(began, start);
            first = false;
        }
        bool more = true;
        guarded([&] {
            if (!lv.tr.paused) {
                more = tr_play(lv.tr, q_sub(began, lv.start_time));
            } else {
                update_overlay();
                g_present();
            }
        });
        if (!more) break;
        count_fps();
        if (o.watch && watch_changed()) reload();
        guarded([&] { going = apply(next_event()); });
        if (!lv.tr.paused) guarded([&] { fill_snapshots(began); });
        if (lv.tr.paused && o.max_fps <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sleep_for_cap(began);
    }
    int32_t end_reading = l_gettime();
    g_overlay = nullptr;
    watch_stop();
    if (lv.record) {
        if (fclose(lv.record) != 0)
            m_fatalf("Cannot write key recording %s: %s", o.record_keys_file.c_str(),
                     strerror(errno));
        // The session's keys are kept even if a capture fails after this.
        if (!out_commit_one(o.record_keys_file, error)) m_fatalf("%s", error.c_str());
    }
    lv.record = nullptr;
    if (lv.dump != stdout) capture_close_dump(o, lv.dump);
    lv.dump = nullptr;
    capture_finish();
    seek_progress = nullptr;
    seek_shutdown();
    // The report counts the live part: the frames run ahead of --start are not in it.
    return show_shutdown(end_reading, q_sub(lv.session_start, lv.skipped), stdout);
}
