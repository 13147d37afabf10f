// play.cpp: the live frame loop, the offline render and the choice between them.
#include "play.h"

#include "b_timing.h"
#include "capture.h"
#include "frame_hash.h"
#include "out_files.h"
#include "timeline.h"
#include "platform/i_input.h"
#include "platform/l_clock.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/q_num.h"
#include "platform/s_sound.h"

#include <cerrno>
#include <cstring>

static int run_live(const ShowOptions &o) {
    // A later start first plays the earlier part offline at the fixed step,
    // unseen, so that palettes, particles and trails are where they would be.
    for (int64_t k = 0; o.start_us > 0; k++) {
        int32_t t = show_time_at(k, o.fps);
        if (t >= o.start_us || t >= show_length_us) break;
        systemtime = t;
        capture_record(t);
        show_schedule(t);
    }
    b_reset();
    sample_pos = capture_sound_start(o.start_us);
    s_start();
    int32_t start_time = q_sub(l_gettime(), o.start_us);
    int32_t key = i_getkey();
    if (key != KEY_QUIT) {
        for (;;) {
            if (q_sub(l_gettime(), start_time) >= show_length_us) break;
            int32_t t = q_sub(l_gettime(), start_time);
            systemtime = t;
            if (key == KEY_SKIP) start_time = q_sub(start_time, 1000000);
            capture_record(t);
            show_frame(t);
            key = i_getkey();
            if (key == KEY_QUIT) break;
        }
    }
    int32_t end_reading = l_gettime();
    capture_finish();
    // The report counts the live part: the frames run ahead of --start are not in it.
    return show_shutdown(end_reading, q_add(start_time, o.start_us), stdout);
}

// An output of the render, "-" = standard output; none when the name is
// empty. A file is written under a temporary name until the render succeeds.
static FILE *open_output(const std::string &name, const char *what) {
    if (name.empty()) return nullptr;
    if (name == "-") return stdout;
    std::string error;
    FILE *f = out_open(name, (std::string(what) + " file").c_str(), error);
    if (!f) m_fatalf("%s", error.c_str());
    return f;
}

static void close_output(FILE *f, const std::string &name, const char *what) {
    if (f && (f == stdout ? fflush(f) : fclose(f)) != 0)
        m_fatalf("Cannot write %s file %s: %s", what, name.c_str(), strerror(errno));
}

static int run_offline(const ShowOptions &o, const std::vector<int32_t> *times, int64_t n,
                       int64_t shot) {
    FILE *dump = open_output(o.dump_file, "dump");
    FILE *hashes = open_output(o.hashes_file, "hashes");
    auto time_of = [&](int64_t k) { return times ? (*times)[(size_t)k] : show_time_at(k, o.fps); };
    capture_start(o, n, n > 0 ? time_of(n - 1) : -1, shot);
    int32_t start_time = l_gettime();
    for (int64_t k = 0; k < n; k++) {
        int32_t t = time_of(k);
        systemtime = t;
        capture_record(t);
        show_frame(t, capture_wants_screen(k));
        if (dump &&
            fwrite(textures[SLOT_FRAME_BUFFER]->pixels, 1, 160 * 128 * 4, dump) != 160 * 128 * 4)
            m_fatalf("Cannot write dump file %s: %s", o.dump_file.c_str(), strerror(errno));
        if (hashes) {
            char hex[17];
            frame_hash_hex(frame_hash(textures[SLOT_FRAME_BUFFER]->pixels, 160 * 128 * 4), hex);
            if (fprintf(hashes, "%s\n", hex) < 0)
                m_fatalf("Cannot write hashes file %s: %s", o.hashes_file.c_str(), strerror(errno));
        }
        capture_frame(k, t);
    }
    close_output(dump, o.dump_file, "dump");
    close_output(hashes, o.hashes_file, "hashes");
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
    // The screenshot is the last frame at or before its time; a render for it
    // alone stops there.
    int64_t shot = -1;
    if (!o.screenshot_file.empty()) {
        shot = show_render_frames(o, list, (int64_t)o.screenshot_us + 1) - 1;
        if (o.png_dir.empty() && o.y4m_file.empty() && o.video_file.empty() && o.wav_file.empty() &&
            o.dump_file.empty())
            n = shot + 1;
    }
    if (o.render && !o.screenshot_file.empty() && shot < 0) {
        fprintf(stderr, "quorvane: no frame at or before show time %.6f s for the screenshot\n",
                o.screenshot_us * 0.000001);
        return 1;
    }
    if (o.render && !o.video_file.empty() && n == 0) {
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
    if (o.render) return run_offline(o, list, n, shot);
    return run_live(o);
}
