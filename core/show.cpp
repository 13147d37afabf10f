// show.cpp: start-up, scheduling, the live and offline frame loops, shut-down.
#include "show.h"

#include "fx_registry.h"

#include "b_timing.h"
#include "capture.h"
#include "live.h"
#include "seek.h"
#include "stage.h"
#include "timeline.h"
#include "platform/g_screen.h"
#include "platform/i_input.h"
#include "platform/l_clock.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/q_num.h"
#include "platform/s_sound.h"
#include "platform/tables.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

// Show time in microseconds of the frame being made; the frame loops set it before recording and
// drawing each frame, and show_startup puts it back to 0.
int32_t systemtime = 0;
// Frames counted for the closing report: show_frame adds one per call, show_startup resets it and
// show_shutdown divides it by the elapsed seconds.
int32_t frames = 0;
int32_t nosound = 0;
// Bit l set keeps layer l from rendering in show_schedule, while its records are still
// initialised, advanced and finished; the 64 bits cover the MAX_LAYERS cursors.
uint64_t show_hidden_layers = 0;

// Creates the work slots, then asks get_slot for all three slots of every record in every layer,
// walking each layer from its cursor to its end marker without moving the cursor, so the bitmaps
// exist before the first frame.
void prepare_slots() {
    create_work_slots();
    // Pictures in C are loaded too (timeline files may name them there), so
    // nothing is read from disk once the show runs.
    for (int l = 0; Stageline[l]; l++) {
        for (const Stage *s = Stageline[l]; s->init_us != -1; s++) {
            get_slot(s->slot_a);
            get_slot(s->slot_b);
            get_slot(s->slot_c);
        }
    }
}

// Copies the options into platform globals before any subsystem starts, resets the counters and
// timing, then starts the subsystems; the slots come last, once the data directory and memory are
// set up.
void show_startup(const ShowOptions &o) {
    m_datadir = o.data_dir;
    g_mode = o.render ? G_OFFLINE : (o.headless ? G_HEADLESS : G_WINDOW);
    // Scale 1 is forced for renders and for a requested scale below 1: a live run asking for 3
    // keeps 3, one asking for 0 gets 1.
    g_scale = o.render || o.scale < 1 ? 1 : o.scale;
    with_borders = o.with_borders;
    borderflag = 0;
    frames = 0;
    systemtime = 0;
    b_reset();
    i_init();
    m_init();
    l_init();
    g_init();
    s_init(!o.render && o.sound);
    Init_Tabs();
    fx_reset_shared();
    prepare_slots();
}

// Moves each layer's cursor at most one record, initialises the current record once its init time
// has come and renders it from its start time on. Built-in records have init_us 0, so a record is
// initialised in the frame it becomes current even when it starts later: layer 1 finishes its 0 to
// 3000 ms record at 3000 ms, initialises the next one at once and renders it only from 4000 ms.
void show_schedule(int32_t t) {
    for (int l = 0; Stageline[l]; l++) {
        Stage *rec = Stageline[l];
        if (rec->init_us == -1) continue;
        // With one step a frame, a jump in time past several records leaves the cursor behind; it
        // catches up one record per frame, and each passed record is still initialised and
        // rendered once, with an elapsed time beyond its duration.
        if (t >= rec->end_us) {
            // A record that ended before any frame reached it was never initialised.
            if (rec->handle) rec->done(rec->handle);
            rec->handle = nullptr; // done released it
            rec = ++Stageline[l];  // one record a frame at most
            if (rec->init_us == -1) continue;
        }
        // The handle stays null until init returns one, so an init that returns null is tried
        // again next frame.
        if (t >= rec->init_us && rec->handle == nullptr)
            rec->handle = rec->init(rec->params, get_slot(rec->slot_a), get_slot(rec->slot_b),
                                    q_sub(rec->end_us, rec->start_us));
        // Elapsed and duration both count from start_us, so without a jump elapsed runs from 0 to
        // just below duration.
        if (t >= rec->start_us && !(show_hidden_layers >> l & 1)) {
            b_start();
            rec->render(rec->handle, get_slot(rec->slot_a), get_slot(rec->slot_b),
                        get_slot(rec->slot_c), q_sub(t, rec->start_us),
                        q_sub(rec->end_us, rec->start_us));
            b_stop(B_KEY(rec->render));
        }
    }
}

// The presentation is timed under B_REFRESH even when present is false and nothing is shown.
void show_frame(int32_t t, bool present) {
    show_schedule(t);
    b_start();
    Bitmap *fb = textures[SLOT_FRAME_BUFFER];
    frames++;
    if (present) g_update(fb->pixels);
    b_stop(B_REFRESH);
}

// Shuts the platform down, then reports the frames, the seconds between the two clock readings and
// frames per second: 1500 frames over readings 30000000 us apart give 30 seconds and 50 FPS.
// Always returns 0.
int show_shutdown(int32_t end_reading, int32_t start_time, FILE *report) {
    s_shutdown();
    free_slots();
    g_shutdown();
    l_shutdown();
    m_shutdown();
    i_shutdown();
    float seconds = (float)q_sub(end_reading, start_time) * 0.000001f;
    fprintf(report, "%i Frames rendered in %f secs.\n", frames, (double)seconds);
    float fps = (float)frames / seconds;
    fprintf(report, "%f FPS\n", (double)fps);
    b_result(report);
    fflush(report);
    return 0;
}

// Fixed-step time of frame k, truncated to whole microseconds: at 30 fps frame 1 is 33333 and
// frame 3 is 100000; anything past INT32_MAX is clamped to it.
int32_t show_time_at(int64_t k, int fps) {
    int64_t t = k * 1000000 / fps;
    return t > INT32_MAX ? INT32_MAX : (int32_t)t;
}

// Each line must be only decimal digits, at most INT32_MAX and not below the line before (equal is
// allowed). A trailing carriage return is dropped; an empty line, a sign or a space fails. The
// error names path and line; values of earlier lines stay in out.
bool show_read_times(const std::string &path, std::vector<int32_t> &out, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open times file " + path + ": " + strerror(errno);
        return false;
    }
    std::string line;
    int n = 0;
    int64_t last = -1;
    while (std::getline(in, line)) {
        n++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const char *p = line.c_str();
        bool ok = *p != 0;
        int64_t v = 0;
        for (; *p && ok; p++) {
            // v is checked after each digit, so it never passes INT32_MAX before the next multiply
            // and cannot overflow; "2147483648" fails at its last digit.
            ok = *p >= '0' && *p <= '9' && (v = v * 10 + (*p - '0')) <= INT32_MAX;
        }
        std::string where = path + ":" + std::to_string(n) + ": ";
        if (!ok) {
            error = where + "expected a show time in microseconds (0 to 2147483647), got \"" +
                    line + "\"";
            return false;
        }
        if (v < last) {
            error = where + "show time " + std::to_string(v) +
                    " is earlier than the line before (" + std::to_string(last) + ")";
            return false;
        }
        last = v;
        out.push_back((int32_t)v);
    }
    return true;
}

// At a fixed step frame k counts while k * 1000000 / fps < end, which the rounded-up division
// gives: fps 50 and end 1000000 give 50 frames, 0 to 980000 us, and end 1 gives 1. A sorted list
// makes the answer the length of its prefix below end.
int64_t show_render_frames(const ShowOptions &o, const std::vector<int32_t> *times, int64_t end) {
    if (end > show_length_us) end = show_length_us;
    if (end <= 0) return 0;
    if (!times) return (end * o.fps + 999999) / 1000000; // k * 1e6 / fps < end
    int64_t n = 0;
    while (n < (int64_t)times->size() && (*times)[(size_t)n] < end) n++;
    return n;
}

FILE *show_open_dump(const ShowOptions &o) {
    if (o.dump_file.empty()) return nullptr;
    FILE *dump = o.dump_file == "-" ? stdout : fopen(o.dump_file.c_str(), "wb");
    if (!dump) m_fatalf("Cannot write dump file %s: %s", o.dump_file.c_str(), strerror(errno));
    return dump;
}

// Writes the 160 by 128 frame buffer at 4 bytes a pixel, 81920 bytes; a short write is fatal.
void show_dump_frame(const ShowOptions &o, FILE *dump) {
    if (dump &&
        fwrite(textures[SLOT_FRAME_BUFFER]->pixels, 1, 160 * 128 * 4, dump) != 160 * 128 * 4)
        m_fatalf("Cannot write dump file %s: %s", o.dump_file.c_str(), strerror(errno));
}

void show_close_dump(const ShowOptions &o, FILE *dump) {
    if (dump && (dump == stdout ? fflush(dump) : fclose(dump)) != 0)
        m_fatalf("Cannot write dump file %s: %s", o.dump_file.c_str(), strerror(errno));
}

// Frames first..n-1 of the render; the part before `first` (and before the
// first listed time) runs unseen at the fixed step, so every drawn frame is
// the one an uninterrupted run shows.
static int run_offline(const ShowOptions &o, const std::vector<int32_t> *times, int64_t first,
                       int64_t n, int64_t shot) {
    FILE *dump = show_open_dump(o);
    auto time_of = [&](int64_t k) { return times ? (*times)[(size_t)k] : show_time_at(k, o.fps); };
    int32_t first_t = first < n ? time_of(first) : 0;
    // A render cut at --start streams from there; otherwise from show time 0.
    capture_start(o, n - first, first > 0 ? first_t : 0, n > first ? time_of(n - 1) : -1, shot);
    // The clock is read before seeking, so the reported time includes the unseen run up to
    // first_t.
    int32_t start_time = l_gettime();
    seek_init(o.fps, false);
    seek_to(first_t);
    for (int64_t k = first; k < n; k++) {
        int32_t t = time_of(k);
        systemtime = t;
        capture_record(t);
        // Every o.every-th frame counting from first is written, plus the screenshot: with every 3
        // and first 10, frames 10, 13 and 16, and 14 too if it is the shot. Other frames still
        // advance the show.
        bool written = (k - first) % o.every == 0 || k == shot;
        seek_frame(t, 0, written && capture_wants_screen(k));
        if (!written) continue;
        show_dump_frame(o, dump);
        capture_frame(k, t);
    }
    seek_shutdown();
    if (dump != stdout) show_close_dump(o, dump);
    capture_finish();
    int32_t end_reading = l_gettime();
    // A stream on standard output keeps the report off it.
    bool quiet = o.dump_file == "-" || o.y4m_file == "-";
    return show_shutdown(end_reading, start_time, quiet ? stderr : stdout);
}

int show_main(const ShowOptions &o) {
    std::vector<int32_t> times;
    if (!o.times_file.empty()) {
        std::string error;
        if (!show_read_times(o.times_file, times, error)) {
            fprintf(stderr, "quorvane: %s\n", error.c_str());
            return 1;
        }
    }
    if (o.length_us >= 0 && o.length_us < show_length_us) show_length_us = o.length_us;
    const std::vector<int32_t> *list = o.times_file.empty() ? nullptr : &times;
    int64_t n = show_render_frames(o, list, show_length_us);
    // Frames before start_us, skipped by a render; a live run is handed no such count.
    int64_t first = o.render ? show_render_frames(o, list, o.start_us) : 0;
    // The screenshot is the last frame at or before its time; a render for it
    // alone is that one frame.
    int64_t shot = -1;
    if (o.render && !o.screenshot_file.empty() && o.screenshot_us >= show_length_us) {
        fprintf(stderr,
                "quorvane: show time %.6f s for the screenshot is past the end of the show "
                "(%.6f s)\n",
                o.screenshot_us * 0.000001, show_length_us * 0.000001);
        return 1;
    }
    if (!o.screenshot_file.empty()) {
        // The count of frames at or before screenshot_us, minus one: fps 50 and 1000000 us give 51
        // frames and shot 50, at 1000000 us; -1 when none.
        shot = show_render_frames(o, list, (int64_t)o.screenshot_us + 1) - 1;
        if (o.png_dir.empty() && o.y4m_file.empty() && o.video_file.empty() && o.wav_file.empty() &&
            o.dump_file.empty()) {
            n = shot + 1;
            // A fixed-step render for the screenshot alone draws only the shot; with a times list
            // first stays.
            if (!list && shot > first) first = shot;
        }
    }
    if (o.render && !o.screenshot_file.empty() && (shot < 0 || shot < first)) {
        fprintf(stderr, "quorvane: no frame at or before show time %.6f s for the screenshot\n",
                o.screenshot_us * 0.000001);
        return 1;
    }
    if (o.render && !o.video_file.empty() && n <= first) {
        fprintf(stderr, "quorvane: no frame to make a video of\n");
        return 1;
    }
    std::string error;
    if (!capture_open(o, error)) {
        fprintf(stderr, "quorvane: %s\n", error.c_str());
        return 1;
    }
    // Start-up follows every check, so an error returns before any platform subsystem starts.
    show_startup(o);
    if (o.render) return run_offline(o, list, first, n, shot);
    return live_run(o);
}
