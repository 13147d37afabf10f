// play.cpp: the live frame loop, the offline render and the choice between them.
#include "play.h"

#include "engine/b_timing.h"
#include "capture.h"
#include "live.h"
#include "seek.h"
#include "frame_hash.h"
#include "out_files.h"
#include "engine/timeline.h"
#include "platform/i_input.h"
#include "platform/l_clock.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/q_num.h"
#include "platform/s_sound.h"

#include <cerrno>
#include <cstring>

// Frames first..n-1 of the render; the part before `first` (and before the
// first listed time) runs unseen at the fixed step, so every drawn frame is
// the one an uninterrupted run shows.
static int run_offline(const ShowOptions &o, const std::vector<int32_t> *times, int64_t first,
                       int64_t n, int64_t shot) {
    FILE *dump = capture_open_dump(o);
    FILE *hashes = capture_open_output(o.hashes_file, "hashes");
    auto time_of = [&](int64_t k) { return times ? (*times)[(size_t)k] : show_time_at(k, o.fps); };
    int32_t first_t = first < n ? time_of(first) : 0;
    // A render cut at --start streams from there; otherwise from show time 0.
    capture_start(o, n - first, first > 0 ? first_t : 0, n > first ? time_of(n - 1) : -1, shot);
    seek_init(o.fps, false);
    seek_to(first_t);
    // The report is of the frames rendered: the part run unseen before them
    // (a --start, a --screenshot alone) is not timed.
    b_reset();
    int32_t start_time = l_gettime();
    for (int64_t k = first; k < n; k++) {
        int32_t t = time_of(k);
        systemtime = t;
        capture_record(t);
        bool written = (k - first) % o.every == 0 || k == shot;
        seek_frame(t, 0, written && capture_wants_screen(k));
        if (!written) continue;
        capture_dump_frame(o, dump);
        if (hashes) {
            char hex[17];
            frame_hash_hex(frame_hash(textures[SLOT_FRAME_BUFFER]->pixels, 160 * 128 * 4), hex);
            if (fprintf(hashes, "%s\n", hex) < 0)
                m_fatalf("Cannot write hashes file %s: %s", o.hashes_file.c_str(), strerror(errno));
        }
        capture_frame(k, t);
    }
    seek_shutdown();
    capture_close_dump(o, dump);
    capture_close_output(hashes, o.hashes_file, "hashes");
    capture_finish();
    int32_t end_reading = l_gettime();
    // A stream on standard output keeps the report off it.
    bool quiet = o.dump_file == "-" || o.y4m_file == "-" || o.hashes_file == "-";
    return show_shutdown(end_reading, start_time, quiet ? stderr : stdout);
}

int play_main(const ShowOptions &o) {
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
    if (o.start_us > 0 && o.start_us >= show_length_us) {
        fprintf(stderr,
                "quorvane: show time %.6f s for --start is past the end of the show (%.6f s)\n",
                o.start_us * 0.000001, show_length_us * 0.000001);
        return 1;
    }
    if (!o.screenshot_file.empty()) {
        shot = show_render_frames(o, list, (int64_t)o.screenshot_us + 1) - 1;
        if (o.png_dir.empty() && o.y4m_file.empty() && o.video_file.empty() && o.wav_file.empty() &&
            o.dump_file.empty()) {
            n = shot + 1;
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
    // A binary stream on standard output must not carry the fatal line.
    m_fatal_to_stderr = o.dump_file == "-" || o.y4m_file == "-" || o.hashes_file == "-";
    show_startup(o);
    // Outputs are created only now, when every input has been read.
    capture_create();
    if (o.render) return run_offline(o, list, first, n, shot);
    return live_run(o);
}
