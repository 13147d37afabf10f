// show.cpp: start-up, scheduling, presentation, shut-down and the show times of a run.
#include "show.h"

#include "fx_registry.h"

#include "b_timing.h"
#include "stage.h"
#include "timeline.h"
#include "track.h"
#include "platform/g_screen.h"
#include "platform/i_input.h"
#include "platform/l_clock.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/q_num.h"
#include "platform/q_text.h"
#include "platform/s_sound.h"
#include "platform/tables.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

int32_t frames = 0;
uint64_t show_hidden_layers = 0;

void prepare_slots() {
    // The work bitmaps are made first, so the slots a record names as work targets exist before
    // the records below are walked.
    create_work_slots();
    // Pictures in C are loaded too (timeline files may name them there), so
    // nothing is read from disk once the show runs.
    for (int l = 0; Stageline[l]; l++) {
        // Walks each layer from its cursor to its end marker; right after timeline_install every
        // cursor is at its layer's first record, so all records are covered.
        for (const Stage *s = Stageline[l]; s->init_us != -1; s++) {
            get_slot(s->slot_a);
            get_slot(s->slot_b);
            get_slot(s->slot_c);
        }
    }
}

void show_startup(const ShowOptions &o) {
    m_datadir = o.data_dir;
    g_mode = o.render ? G_OFFLINE : (o.headless ? G_HEADLESS : G_WINDOW);
    // Offline renders always use scale 1, and a scale below 1 also becomes 1: live scale 0 gives
    // 1, live scale 3 gives 3.
    g_scale = o.render || o.scale < 1 ? 1 : o.scale;
    with_borders = o.with_borders;
    borderflag = 0;
    frames = 0;
    systemtime = 0;
    // The timing rows must be set up before anything calls b_start or b_stop.
    b_reset();
    l_init();
    g_init();
    s_init(!o.render && o.sound);
    Init_Tabs();
    // Shared effect state goes back to its start here, so a show started again plays the same.
    fx_reset_shared();
    prepare_slots();
}

void show_schedule(int32_t t) {
    track_apply(t); // driven fields take their values before any record reads them
    for (int l = 0; Stageline[l]; l++) {
        Stage *rec = Stageline[l];
        // A layer whose cursor already sits on its end marker has nothing more to do.
        if (rec->init_us == -1) continue;
        // When t reaches the record's end it is finished and the cursor moves on; the next record
        // can then be initialised and drawn in this same frame.
        if (t >= rec->end_us) {
            // A record that ended before any frame reached it was never initialised.
            if (rec->handle) rec->done(rec->handle);
            rec->handle = nullptr; // done released it
            rec = ++Stageline[l];  // one record a frame at most
            // Moving on may reach the end marker, which must not be initialised or drawn.
            if (rec->init_us == -1) continue;
        }
        // Initialised once, when t reaches init_us and no handle is held; it is given the length
        // end minus start, so start 5,000,000 and end 10,000,000 give 5,000,000.
        if (t >= rec->init_us && rec->handle == nullptr)
            rec->handle = rec->init(rec->params, get_slot(rec->slot_a), get_slot(rec->slot_b),
                                    q_sub(rec->end_us, rec->start_us));
        // Bit l of show_hidden_layers skips only the drawing; init and done still run, so the
        // layer's cursor and handles stay as in a normal frame.
        if (t >= rec->start_us && !(show_hidden_layers >> l & 1)) {
            b_start();
            // The effect gets the time since its start, so at t = 7,000,000 a record starting at
            // 5,000,000 draws at 2,000,000.
            rec->render(rec->handle, get_slot(rec->slot_a), get_slot(rec->slot_b),
                        get_slot(rec->slot_c), q_sub(t, rec->start_us),
                        q_sub(rec->end_us, rec->start_us));
            // Keyed by the render function, so time is added only to a row that b_reset gave to
            // that effect.
            b_stop(B_KEY(rec->render));
        }
    }
}

void show_frame(int32_t t, bool present) {
    show_schedule(t);
    b_start();
    Bitmap *fb = textures[SLOT_FRAME_BUFFER];
    // Counted whether or not it is presented, so offline frames count in the report too.
    frames++;
    if (present) g_update(fb->pixels);
    b_stop(B_REFRESH);
}

int show_shutdown(int32_t end_reading, int32_t start_time, FILE *report) {
    s_shutdown();
    free_slots();
    g_shutdown();
    // Readings are in microseconds: end minus start of 2,500,000 gives 2.5 s, and 150 frames in it
    // give 60 FPS.
    float seconds = (float)q_sub(end_reading, start_time) * 0.000001f;
    fprintf(report, "%i Frames rendered in %f secs.\n", frames, (double)seconds);
    float fps = (float)frames / seconds;
    fprintf(report, "%f FPS\n", (double)fps);
    b_result(report);
    // errno is cleared so a non-zero value afterwards comes from this flush or the writes before
    // it.
    errno = 0;
    if (fflush(report) != 0 || ferror(report)) {
        // Said once, here, where the cause is still known.
        fprintf(stderr, "quorvane: cannot write the report: %s\n",
                errno ? strerror(errno) : "write error");
        // The stream's error flag is reset once reported.
        clearerr(report);
        return 1;
    }
    return 0;
}

int32_t show_time_at(int64_t k, int fps) {
    // floor(k x 1,000,000 / fps): k = 1 at 60 fps gives 16666; results past INT32_MAX are held at
    // INT32_MAX.
    int64_t t = k * 1000000 / fps;
    return t > INT32_MAX ? INT32_MAX : (int32_t)t;
}

bool show_read_times(const std::string &path, std::vector<int32_t> &out, std::string &error) {
    std::vector<uint8_t> bytes;
    std::string why;
    bool missing;
    // m_readwhole refuses files over SHOW_MAX_TIMES_FILE; the message joins its reason to the
    // path.
    if (!m_readwhole(path, SHOW_MAX_TIMES_FILE, "times file", bytes, why, missing)) {
        error = "cannot read times file " + path + ": " + why;
        return false;
    }
    std::string_view text((const char *)bytes.data(), bytes.size());
    int n = 0;
    // Starts below 0 so that a first line of 0 passes the order check.
    int64_t last = -1;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // With no newline left this is the last line; a file ending in a newline gives no extra
        // empty line, since the loop stops once text is empty.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        n++;
        // Windows line ends are accepted by dropping one trailing carriage return.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Lines are numbered from 1 for messages such as "times.txt:3: ...".
        std::string where = path + ":" + std::to_string(n) + ": ";
        int64_t v;
        if (!q_parse_whole(line, 0, INT32_MAX, v)) {
            error = where + q_whole_error("show time in microseconds", line, 0, INT32_MAX);
            return false;
        }
        // Equal times on consecutive lines are allowed; only a decrease is refused.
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

int64_t show_render_frames(const ShowOptions &o, const std::vector<int32_t> *times, int64_t end) {
    // Never past the end of the installed show.
    if (end > show_length_us) end = show_length_us;
    // No frames before show time 0 or below.
    if (end <= 0) return 0;
    // Rounds up: end 1,000,000 at 60 fps gives (60,000,000 + 999,999) / 1,000,000 = 60 frames,
    // since frame 60 falls exactly at 1 s; end 1,000,001 gives 61.
    if (!times) return (end * o.fps + 999999) / 1000000; // k * 1e6 / fps < end
    int64_t n = 0;
    while (n < (int64_t)times->size() && (*times)[(size_t)n] < end) n++;
    return n;
}
