// capture.cpp: PNG, Y4M, WAV and video output of a render, the times record, progress.
#include "capture.h"

#include "out_files.h"

#include "platform/g_screen.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/px_kernels.h"
#include "png_frames.h"
#include "platform/s_sound.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int PIXELS = SCREEN_W * SCREEN_H;

struct Capture {
    std::string png_dir, y4m_path, wav_path, video_path, record_path, shot_path;
    std::string temp_audio; // the sound for ffmpeg when no --wav was asked for
    FILE *y4m = nullptr;
    FILE *wav = nullptr;
    FILE *record = nullptr;
    int64_t shot = -1;
    // The constant-rate stream (Y4M and video): output frames, the next one due.
    int64_t out_total = 0, out_next = 0;
    std::vector<uint16_t> held; // the screen the next output frames show
    std::vector<uint8_t> dirty; // rows of held changed since rgb and yuv were made
    std::vector<uint8_t> rgb, yuv;
    // Progress.
    int64_t total = 0, done = 0;
    std::chrono::steady_clock::time_point began, printed;
    int32_t last_t = 0;
    int png_digits = 6;
    int scale = 3;
    int rate = 60;
    pid_t ffmpeg = -1;
    int video_fd = -1;
    bool y4m_stdout = false;
    bool stream = false;
    bool have_held = false, converted = false;
    bool progress = false, progress_tty = false;
};

Capture cap;

void remove_temp_audio() {
    if (!cap.temp_audio.empty()) out_remove(cap.temp_audio);
    cap.temp_audio.clear();
}

// Ends the program when a PNG frame could not be written (the first, in frame order).
void png_failure() {
    std::string failed;
    if (!png_frames_error(failed)) return;
    png_frames_finish();
    m_fatalf("%s", failed.c_str());
}

void close_quietly(FILE *&f) {
    if (f && f != stdout) fclose(f);
    f = nullptr;
}

// Leaves nothing open from an earlier run in the same process.
void reset() {
    close_quietly(cap.y4m);
    close_quietly(cap.wav);
    close_quietly(cap.record);
    if (cap.video_fd >= 0) close(cap.video_fd);
    if (cap.ffmpeg > 0) waitpid(cap.ffmpeg, nullptr, 0);
    remove_temp_audio();
    png_frames_finish();
    out_discard(); // the temporary files of an earlier run that failed
    cap = Capture();
}

// Each 5-6-5 channel widened to 8 bits, red first.
void widen(const uint16_t *screen, uint8_t *rgb, int n = PIXELS) {
    static const PxFormat f = px_format(3, 0, 8, 16, 0, 0, 0);
    px_widen565(screen, n, f, 1, rgb);
}

// The rows of `held` that changed since the stream's pictures were last made
// from it: the rest keep their converted bytes.
void convert_held() {
    const uint16_t *held = cap.held.data();
    for (int row = 0; row < SCREEN_H; row++) {
        if (!cap.dirty[row]) continue;
        cap.dirty[row] = 0;
        const uint16_t *src = held + row * SCREEN_W;
        if (cap.video_fd >= 0) widen(src, cap.rgb.data() + row * SCREEN_W * 3, SCREEN_W);
        if (!cap.y4m) continue;
        uint8_t *y = cap.yuv.data() + row * SCREEN_W, *u = y + PIXELS, *v = u + PIXELS;
        // Doubled presentations repeat rows: the one above is already converted.
        if (row > 0 && !memcmp(src, src - SCREEN_W, SCREEN_W * 2)) {
            memcpy(y, y - SCREEN_W, SCREEN_W);
            memcpy(u, u - SCREEN_W, SCREEN_W);
            memcpy(v, v - SCREEN_W, SCREEN_W);
        } else {
            px_yuv444(src, SCREEN_W, y, u, v);
        }
    }
}

// Before start-up nothing is created: the output's directory must take a new
// file, and the output must not be a directory.
bool can_write(const std::string &path, std::string &error, const char *what) {
    struct stat st;
    std::string dir = std::filesystem::path(path).parent_path().string();
    const char *why = nullptr;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        why = strerror(EISDIR);
    else if (access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) != 0)
        why = strerror(errno);
    if (why) error = std::string("cannot write ") + what + " " + path + ": " + why;
    return !why;
}

// Opens the temporary file of an output (out_files.h), or ends the program.
FILE *open_out(const std::string &path, const char *what) {
    std::string error;
    FILE *f = out_open(path, what, error);
    if (!f) m_fatalf("%s", error.c_str());
    return f;
}

void put_le(std::vector<uint8_t> &out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

// The sound of the render as a complete WAV file in memory.
std::vector<uint8_t> make_wav(int64_t buffers, int32_t first_t) {
    const SoundFormat &f = s_format;
    const int bytes = f.buffer_bytes();
    uint32_t data = (uint32_t)(buffers * bytes);
    std::vector<uint8_t> w;
    w.reserve(44 + (size_t)data);
    for (char c : std::string("RIFF")) w.push_back((uint8_t)c);
    put_le(w, 36 + data, 4);
    for (char c : std::string("WAVEfmt ")) w.push_back((uint8_t)c);
    put_le(w, 16, 4);
    put_le(w, 1, 2); // PCM
    put_le(w, (uint32_t)f.channels, 2);
    put_le(w, (uint32_t)f.rate, 4);
    put_le(w, (uint32_t)(f.rate * f.frame_bytes()), 4); // bytes a second
    put_le(w, (uint32_t)f.frame_bytes(), 2);            // bytes a sample frame
    put_le(w, (uint32_t)f.bits, 2);                     // bits a sample
    for (char c : std::string("data")) w.push_back((uint8_t)c);
    put_le(w, data, 4);
    // The device is fed from the first show time; no device is open during a render.
    sample_pos = capture_sound_start(first_t);
    std::vector<uint8_t> buf((size_t)bytes);
    for (int64_t i = 0; i < buffers; i++) {
        s_feed(nullptr, buf.data(), bytes);
        if (f.bits == 8) {
            for (uint8_t b : buf) w.push_back((uint8_t)(b + 128)); // WAV's 8 bits are unsigned
        } else {
            for (size_t k = 0; k < buf.size(); k += 2) {
                int16_t v;
                memcpy(&v, &buf[k], 2);
                put_le(w, (uint16_t)v, 2);
            }
        }
    }
    sample_pos = 0;
    return w;
}

void write_file_or_die(FILE *f, const std::string &path, const std::vector<uint8_t> &bytes) {
    if (fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
        m_fatalf("Cannot write %s: %s", path.c_str(), strerror(errno));
}

std::string temp_wav(const std::vector<uint8_t> &bytes) {
    const char *dir = getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/quorvane-XXXXXX.wav";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) m_fatalf("Cannot make a temporary file in %s: %s", tmpl.c_str(), strerror(errno));
    out_scratch(name.data()); // removed however the run ends
    FILE *f = fdopen(fd, "wb");
    if (!f) m_fatalf("Cannot make a temporary file in %s: %s", tmpl.c_str(), strerror(errno));
    cap.temp_audio = name.data();
    write_file_or_die(f, cap.temp_audio, bytes);
    return cap.temp_audio;
}

bool ends_with(const std::string &s, const char *suffix) {
    size_t n = strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (tolower((unsigned char)s[s.size() - n + i]) != suffix[i]) return false;
    return true;
}

void start_ffmpeg(const std::string &audio) {
    std::string rate = std::to_string(cap.rate), s = std::to_string(cap.scale);
    std::vector<std::string> args;
    auto add = [&](std::initializer_list<std::string> more) {
        args.insert(args.end(), more.begin(), more.end());
    };
    add({"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y"});
    add({"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x240", "-framerate", rate});
    add({"-i", "pipe:0", "-i", "file:" + audio, "-map", "0:v:0", "-map", "1:a:0"});
    // Nearest neighbour keeps the pixels square; at an even scale each screen
    // pixel covers whole 2 x 2 cells of the halved colour planes, so colours do
    // not bleed across pixel edges. The colours are tagged so players do not
    // guess (they take HD sizes for BT.709).
    add({"-vf", "scale=iw*" + s + ":ih*" + s +
                    ":flags=neighbor+accurate_rnd:out_color_matrix=bt709:out_range=tv,"
                    "format=yuv420p"});
    add({"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"});
    add({"-color_range", "tv"});
    const std::string &out = cap.video_path;
    if (ends_with(out, ".mp4") || ends_with(out, ".m4v") || ends_with(out, ".mov") ||
        ends_with(out, ".mkv")) {
        // Music keeps its quality; the built-in 11 kHz sample needs less.
        // The pictures: of the presets measured against the lossless frames,
        // superfast at quality 18 matches what medium at 22 gave (the same
        // SSIM and PSNR, the same crisp pixels and letters at full size) for
        // a fifth of the encoder's time, in files about 1.6 times as large.
        add({"-c:v", "libx264", "-preset", "superfast", "-tune", "animation", "-crf", "18", "-c:a",
             "aac", "-b:a", s_format.bits == 16 ? "256k" : "160k"});
        if (!ends_with(out, ".mkv")) add({"-movflags", "+faststart"});
    }
    add({"-ar", "48000", "-shortest"});
    std::string tmp, error;
    if (!out_reserve(out, "video file", tmp, error)) m_fatalf("%s", error.c_str());
    add({"file:" + tmp}); // a name starting with '-' stays a file name
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) m_fatalf("Cannot start ffmpeg: %s", strerror(errno));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    // Standard output may carry a Y4M stream or a frame dump.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, "ffmpeg", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        m_fatalf("Cannot start ffmpeg: %s", strerror(rc));
    }
    // A failing ffmpeg shows as a write error, not as a signal that ends the program.
    signal(SIGPIPE, SIG_IGN);
    cap.ffmpeg = pid;
    out_set_helper(pid);
    cap.video_fd = fds[1];
}

void write_video(const uint8_t *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(cap.video_fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            m_fatalf("ffmpeg stopped before the end of %s (its messages are above): %s",
                     cap.video_path.c_str(), strerror(errno));
        p += w;
        n -= (size_t)w;
    }
}

void emit_held() {
    if (!cap.converted) {
        convert_held();
        cap.converted = true;
    }
    if (cap.y4m) {
        if (fputs("FRAME\n", cap.y4m) == EOF ||
            fwrite(cap.yuv.data(), 1, cap.yuv.size(), cap.y4m) != cap.yuv.size())
            m_fatalf("Cannot write %s: %s", cap.y4m_path.c_str(), strerror(errno));
    }
    if (cap.video_fd >= 0) write_video(cap.rgb.data(), cap.rgb.size());
    cap.out_next++;
}

// Emits every output frame that is due before show time t.
void emit_before(int64_t t) {
    while (cap.out_next < cap.out_total && show_time_at(cap.out_next, cap.rate) < t) emit_held();
}

// On a terminal one line rewritten four times a second; elsewhere (a log, a
// pipe) a new line every ten seconds with the share done and the time left,
// so that short renders stay quiet there.
void show_progress(bool last) {
    auto now = std::chrono::steady_clock::now();
    auto every = cap.progress_tty ? std::chrono::milliseconds(250) : std::chrono::seconds(10);
    if (last ? !cap.progress_tty : now - cap.printed < every) return;
    cap.printed = now;
    double secs = std::chrono::duration<double>(now - cap.began).count();
    double fps = secs > 0 ? (double)cap.done / secs : 0;
    long left = fps > 0 ? lround((double)(cap.total - cap.done) / fps) : 0;
    if (cap.progress_tty) {
        fprintf(stderr, "\rframe %lld/%lld  show %.2f s  %.1f fps  %ld:%02ld left   ",
                (long long)cap.done, (long long)cap.total, cap.last_t * 0.000001, fps, left / 60,
                left % 60);
        if (last) fputc('\n', stderr);
    } else {
        int percent = cap.total > 0 ? (int)(100 * cap.done / cap.total) : 100;
        fprintf(stderr, "rendering: %d%% (frame %lld/%lld, show %.0f s), %ld:%02ld left\n", percent,
                (long long)cap.done, (long long)cap.total, cap.last_t * 0.000001, left / 60,
                left % 60);
    }
    fflush(stderr);
}

} // namespace

int64_t capture_out_frames(int32_t last_t, int rate) {
    if (last_t < 0) return 0;
    // floor(j * 1e6 / rate) <= last_t  <=>  j * 1e6 < (last_t + 1) * rate
    return ((int64_t)last_t + 1) * rate / 1000000 +
           (((int64_t)last_t + 1) * rate % 1000000 ? 1 : 0);
}

int64_t capture_sound_buffers(int64_t out_frames, int rate) {
    int64_t num = out_frames * s_format.rate, den = (int64_t)rate * SOUND_BUFFER;
    return (num + den - 1) / den;
}

int32_t capture_sound_start(int32_t t) {
    return s_buffer_start(t);
}

bool capture_find_program(const char *name) {
    auto runnable = [](const std::string &p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
    };
    if (strchr(name, '/')) return runnable(name);
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        if (runnable((dir.empty() ? "." : dir) + "/" + name)) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool capture_write_png(const char *path, const uint16_t *screen) {
    std::vector<uint8_t> png;
    png_encode_screen(screen, png);
    std::string error;
    FILE *f = out_open(path, "PNG", error);
    if (!f) return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    int saved = errno;
    if (fclose(f) != 0) return false;
    errno = saved;
    return ok;
}

bool capture_writes_files(const ShowOptions &o) {
    return !o.png_dir.empty() || !o.y4m_file.empty() || !o.video_file.empty() ||
           !o.wav_file.empty() || !o.screenshot_file.empty() || !o.dump_file.empty();
}

bool capture_open(const ShowOptions &o, std::string &error) {
    reset();
    if (!o.video_file.empty() && !capture_find_program("ffmpeg")) {
        error = "ffmpeg not found: --video needs it; install it with apt-get install ffmpeg";
        return false;
    }
    if (!o.record_times_file.empty()) {
        cap.record_path = o.record_times_file;
        if (!can_write(o.record_times_file, error, "times file")) return false;
    }
    if (!o.png_dir.empty()) {
        cap.png_dir = o.png_dir;
        struct stat st;
        std::error_code ec;
        std::filesystem::create_directories(o.png_dir, ec);
        if (ec && ec != std::errc::file_exists) {
            error = "cannot make the PNG directory " + o.png_dir + ": " + ec.message();
            return false;
        }
        if (stat(o.png_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = "cannot write PNG frames into " + o.png_dir + ": not a directory";
            return false;
        }
        if (access(o.png_dir.c_str(), W_OK | X_OK) != 0) {
            error = "cannot write PNG frames into " + o.png_dir + ": " + strerror(errno);
            return false;
        }
    }
    if (!o.y4m_file.empty()) {
        cap.y4m_path = o.y4m_file;
        cap.y4m_stdout = o.y4m_file == "-";
        if (!cap.y4m_stdout && !can_write(o.y4m_file, error, "Y4M file")) return false;
    }
    if (!o.wav_file.empty()) {
        cap.wav_path = o.wav_file;
        if (!can_write(o.wav_file, error, "WAV file")) return false;
    }
    if (!o.video_file.empty()) {
        cap.video_path = o.video_file;
        if (!can_write(o.video_file, error, "video file")) return false;
    }
    if (!o.screenshot_file.empty()) {
        cap.shot_path = o.screenshot_file;
        if (!can_write(o.screenshot_file, error, "screenshot")) return false;
    }
    return true;
}

void capture_create() {
    if (!cap.record_path.empty()) cap.record = open_out(cap.record_path, "times file");
    if (!cap.y4m_path.empty())
        cap.y4m = cap.y4m_stdout ? stdout : open_out(cap.y4m_path, "Y4M file");
    if (!cap.wav_path.empty()) cap.wav = open_out(cap.wav_path, "WAV file");
}

void capture_start(const ShowOptions &o, int64_t frames, int32_t first_t, int32_t last_t,
                   int64_t shot) {
    cap.rate = o.fps;
    cap.shot = shot;
    cap.scale = o.scale > 0 ? o.scale : 2;
    cap.total = frames;
    cap.out_total = frames > 0 ? capture_out_frames(last_t, cap.rate) : 0;
    cap.out_next = frames > 0 ? capture_out_frames(first_t - 1, cap.rate) : 0;
    for (int64_t n = frames - 1; n >= 1000000; n /= 10) cap.png_digits++;
    if (!cap.png_dir.empty()) {
        // The frames take their names only when the whole run succeeds.
        std::string error;
        if (!out_series(cap.png_dir, "frame_%0*lld.png", cap.png_digits, error))
            m_fatalf("%s", error.c_str());
        png_frames_start(0);
    }
    cap.stream = cap.y4m || !cap.video_path.empty();
    if (cap.stream) {
        cap.held.assign(PIXELS, 0);
        cap.dirty.assign(SCREEN_H, 1);
        cap.rgb.assign(PIXELS * 3, 0);
        if (cap.y4m) cap.yuv.assign(PIXELS * 3, 0);
    }
    if (cap.y4m && fprintf(cap.y4m, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C444 XCOLORRANGE=FULL\n",
                           SCREEN_W, SCREEN_H, cap.rate) < 0)
        m_fatalf("Cannot write %s: %s", cap.y4m_path.c_str(), strerror(errno));
    if (cap.wav || !cap.video_path.empty()) {
        std::vector<uint8_t> wav =
            make_wav(capture_sound_buffers(cap.out_total - cap.out_next, cap.rate), first_t);
        if (cap.wav) {
            write_file_or_die(cap.wav, cap.wav_path, wav);
            cap.wav = nullptr;
        }
        // ffmpeg reads its own copy: the WAV takes its name only at the end.
        if (!cap.video_path.empty()) start_ffmpeg(temp_wav(wav));
    }
    // Into a log, only the long encodes report (a video, PNGs, a Y4M file).
    cap.progress_tty = isatty(2);
    cap.progress = cap.progress_tty ? capture_writes_files(o)
                                    : !o.video_file.empty() || !o.png_dir.empty() ||
                                          (!o.y4m_file.empty() && o.y4m_file != "-");
    cap.began = std::chrono::steady_clock::now();
    cap.printed = cap.began;
}

void capture_record(int32_t t) {
    if (cap.record && fprintf(cap.record, "%d\n", t) < 0)
        m_fatalf("Cannot write times file %s: %s", cap.record_path.c_str(), strerror(errno));
}

bool capture_wants_screen(int64_t k) {
    return !cap.png_dir.empty() || cap.stream || (k == cap.shot && !cap.shot_path.empty());
}

void capture_frame(int64_t k, int32_t t) {
    if (!cap.png_dir.empty()) {
        png_frames_add(out_series_temp(k), g_screen);
        png_failure();
    }
    if (k == cap.shot && !cap.shot_path.empty() &&
        !capture_write_png(cap.shot_path.c_str(), g_screen))
        m_fatalf("Cannot write %s: %s", cap.shot_path.c_str(), strerror(errno));
    if (cap.stream) {
        if (cap.have_held) emit_before(t);
        // Output frames before the first rendered one show it too. Only the
        // rows that changed are copied and later converted again.
        for (int row = 0; row < SCREEN_H; row++) {
            const uint16_t *src = g_screen + row * SCREEN_W;
            uint16_t *dst = cap.held.data() + row * SCREEN_W;
            if (!memcmp(src, dst, SCREEN_W * 2)) continue;
            memcpy(dst, src, SCREEN_W * 2);
            cap.dirty[row] = 1;
            cap.converted = false;
        }
        cap.have_held = true;
        emit_before(t);
    }
    cap.done = k + 1;
    cap.last_t = t;
    if (cap.progress) show_progress(false);
}

void capture_finish() {
    png_frames_finish();
    png_failure();
    if (cap.stream && cap.have_held) emit_before(INT64_MAX);
    if (cap.y4m) {
        FILE *f = cap.y4m;
        cap.y4m = nullptr;
        if (cap.y4m_stdout ? fflush(f) != 0 : fclose(f) != 0)
            m_fatalf("Cannot write %s: %s", cap.y4m_path.c_str(), strerror(errno));
    }
    if (cap.video_fd >= 0) {
        close(cap.video_fd);
        cap.video_fd = -1;
        int st = 0;
        pid_t pid = cap.ffmpeg;
        cap.ffmpeg = -1;
        while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
        out_set_helper(-1);
        remove_temp_audio();
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
            m_fatalf("ffmpeg could not make %s (exit status %d, its messages are above)",
                     cap.video_path.c_str(), WIFEXITED(st) ? WEXITSTATUS(st) : -1);
    }
    if (cap.record) {
        FILE *f = cap.record;
        cap.record = nullptr;
        if (fclose(f) != 0)
            m_fatalf("Cannot write times file %s: %s", cap.record_path.c_str(), strerror(errno));
    }
    // Every file is complete: only now do they take their names.
    std::string error;
    if (!out_commit(error)) m_fatalf("%s", error.c_str());
    if (cap.progress) show_progress(true);
    cap.progress = false;
}

// An output, "-" = standard output; none when the name is empty. A file is
// written under a temporary name until the run succeeds.
FILE *capture_open_output(const std::string &name, const char *what) {
    if (name.empty()) return nullptr;
    if (name == "-") return stdout;
    std::string error;
    FILE *f = out_open(name, (std::string(what) + " file").c_str(), error);
    if (!f) m_fatalf("%s", error.c_str());
    return f;
}

void capture_close_output(FILE *f, const std::string &name, const char *what) {
    if (f && (f == stdout ? fflush(f) : fclose(f)) != 0)
        m_fatalf("Cannot write %s file %s: %s", what, name.c_str(), strerror(errno));
}

FILE *capture_open_dump(const ShowOptions &o) {
    return capture_open_output(o.dump_file, "dump");
}

void capture_dump_frame(const ShowOptions &o, FILE *dump) {
    if (dump &&
        fwrite(textures[SLOT_FRAME_BUFFER]->pixels, 1, 160 * 128 * 4, dump) != 160 * 128 * 4)
        m_fatalf("Cannot write dump file %s: %s", o.dump_file.c_str(), strerror(errno));
}

void capture_close_dump(const ShowOptions &o, FILE *dump) {
    capture_close_output(dump, o.dump_file, "dump");
}
