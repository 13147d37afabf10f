// main.cpp: the command line of the quorvane program.
#include "frontend/play.h"
#include "frontend/fx_docs.h"
#include "engine/fx_registry.h"
#include "frontend/out_files.h"
#include "engine/show.h"
#include "engine/stage.h"
#include "engine/timeline.h"
#include "frontend/tl_file.h"
#include "frontend/watch.h"
#include "platform/g_screen.h"
#include "platform/m_slots.h"
#include "platform/q_text.h"
#include "platform/s_sound.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static const char usage[] =
    "usage: quorvane [options]\n"
    "Plays the show in a 320x240 window. Keys: Esc quits, Space skips a second,\n"
    "Up/Down switch between the bordered and the pixel-doubled picture, P pauses,\n"
    "Left/Right seek 1 s, Page Up/Page Down 10 s back/ahead, Home goes to 0,\n"
    "comma/period step a frame while paused, [ ] set a loop, L loops, Tab shows\n"
    "the layers, 0-9 and - mute a layer (with Shift: solo), F11 fullscreen.\n"
    "\n"
    "  --data DIR       read gfx/ and sfx/ from DIR (default: the generated data\n"
    "                   folder when the program runs from its build tree, else the\n"
    "                   working directory)\n"
    "  -nosound         play without sound (also -NOSOUND, --nosound)\n"
    "  --headless       live clock, no real window or audio device (SDL dummy drivers)\n"
    "  --render         render offline at a fixed frame rate, no window, no audio\n"
    "  --fps N          frames per second of --render (default 60)\n"
    "  --times FILE     --render at the show times in FILE (microseconds, one a line)\n"
    "  --dump FILE      append each frame buffer drawn (81920 bytes) to FILE, - = stdout\n"
    "  --hashes FILE    --render: write each frame buffer's 64-bit hash, a line a frame\n"
    "                   (16 hex digits, FNV-1a of its 32-bit words), - = stdout\n"
    "  --timeline FILE  play the timeline in FILE instead of the built-in show\n"
    "                   (format: docs/timeline.md)\n"
    "  --print-timeline write the timeline (built-in, or that of --timeline) to stdout\n"
    "                   in the file format and exit: a file's records name the fields\n"
    "                   it named\n"
    "  --full           with --print-timeline: every field of every record\n"
    "  --list-effects   every effect in one line each, and exit\n"
    "  --describe EFFECT\n"
    "                   what an effect does, its bitmaps, sizes, fields and messages\n"
    "  --list-pictures  every slot: file, size, depth, use in the built-in show (--data)\n"
    "  --check          check the timeline (built-in, or that of --timeline), its\n"
    "                   pictures, music and frame picture without playing; exit 0 or 1\n"
    "                   (warnings of set-ups that show nothing do not count)\n"
    "  --strict         a timeline's warnings are mistakes: exit 1 instead of playing\n"
    "  --png DIR        --render: one PNG a frame of the 320x240 screen, DIR/frame_000000.png...\n"
    "  --y4m FILE       --render: the screens as a YUV4MPEG2 stream (C444, full range), - = "
    "stdout\n"
    "  --video FILE     --render: the screens and the sound encoded by ffmpeg (e.g. show.mp4)\n"
    "  --wav FILE       --render: the sound as the audio device would receive it\n"
    "  --scale N        window size, or --video size, N times 320x240 (default 1, --video 2)\n"
    "  --presentation bordered|doubled\n"
    "                   the presentation the show starts in (default bordered)\n"
    "  --screenshot SECONDS FILE\n"
    "                   render up to that show time and write that screen as PNG\n"
    "  --record-times FILE\n"
    "                   write the show time of every frame, for --render --times FILE\n"
    "  --start SECONDS  start at that show time (the part before runs unseen first)\n"
    "  --length SECONDS end the show at that show time if it is earlier than its end\n"
    "  --every N        --render: write every Nth frame to the outputs (all are drawn)\n"
    "  --max-fps N      live: at most N frames a second, sleeping between them\n"
    "  --watch          live: reload the timeline, its pictures, music and frame\n"
    "                   picture when they change\n"
    "  --keys FILE      live: replay the key recording in FILE\n"
    "  --record-keys FILE\n"
    "                   live: write the keys pressed, with their times, to FILE\n"
    "  --help           this text\n";

// Prints the message with "quorvane: " before it and the usage text after it, and returns 2 so
// that main can end with `return bad_usage(...)` and exit with status 2. Callers whose message is
// already complete pass "%s" as fmt, so any % in that message is printed as it is.
static int bad_usage(const char *fmt, const char *arg) {
    fprintf(stderr, "quorvane: ");
    fprintf(stderr, fmt, arg);
    fprintf(stderr, "\n%s", usage);
    return 2;
}

// The generated data folder beside the program, when the program is the one
// in its build tree (which holds CMakeCache.txt); empty otherwise.
static std::string build_tree_data() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Read through an error_code, so a system without a readable /proc/self/exe gives an empty
    // result instead of an exception.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    fs::path dir = exe.parent_path();
    // A build tree is recognised only when CMakeCache.txt and a data directory are both beside the
    // executable. A missing entry just makes the check false.
    if (!fs::is_regular_file(dir / "CMakeCache.txt", ec) || !fs::is_directory(dir / "data", ec))
        return "";
    return (dir / "data").string();
}

// A whole-number option in [min, max]; on failure `error` is the usage line.
static bool whole_option(const char *opt, const std::string &v, int64_t min, int64_t max, int &out,
                         std::string &error) {
    int64_t n;
    // q_parse_whole does the parsing and the range check; on failure q_whole_error builds the
    // one-line message that main passes on to bad_usage.
    if (!q_parse_whole(v, min, max, n)) {
        error = q_whole_error(opt, v, min, max);
        return false;
    }
    // The cast keeps the value because every caller's max (100000 or 16) fits in an int.
    out = (int)n;
    return true;
}

// Ends the process with _exit, so the atexit handler close_stdout does not run and report the same
// failure again. An errno of 0 gets the generic text "write error".
static void stdout_failed(int e) {
    fprintf(stderr, "quorvane: cannot write to standard output: %s\n",
            e ? strerror(e) : "write error");
    _exit(1);
}

// Standard output is checked at exit, so a failed write (a full disk,
// /dev/full, a closed pipe) is never reported as success.
// A fatal error has printed the one line that says why the run ends; a
// failure of standard output that follows from it is not said again.
static bool fatal_ending = false;
// Registered with m_at_fatal in main; once it has run, close_stdout stays silent.
static void note_fatal_ending() {
    fatal_ending = true;
}

static void close_stdout() {
    // After a fatal error has been reported, a write failure on standard output is not reported a
    // second time.
    if (fatal_ending) return;
    // errno is cleared first, so a stale value from earlier calls is not blamed on this flush.
    // ferror also catches an earlier failed write that a successful flush would hide.
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) stdout_failed(errno);
}

// Text for standard output, written and flushed at once so that a failure
// names its cause.
static int print_text(const std::string &text) {
    // Returns 0 so that `return print_text(...)` in main exits with success. On any failure
    // stdout_failed exits and this function does not return.
    errno = 0;
    if (fputs(text.c_str(), stdout) == EOF || fflush(stdout) != 0) stdout_failed(errno);
    return 0;
}

// Every file the show reads and every file it writes; false with one line
// when an output would overwrite an input or another output.
static bool outputs_are_safe(const ShowOptions &o, const std::string &timeline_file) {
    // Collects input paths and output paths with a description of each, for out_check to compare.
    std::vector<OutName> in, out;
    if (!timeline_file.empty()) in.push_back({timeline_file, "the timeline"});
    if (!o.times_file.empty()) in.push_back({o.times_file, "the times file"});
    if (!o.keys_file.empty()) in.push_back({o.keys_file, "the key recording"});
    // An empty g_framefile means the default border picture under the data folder is read; "none"
    // means no frame picture is read at all.
    if (g_framefile.empty())
        in.push_back({m_datapath("gfx/border.chk"), "the frame picture"});
    else if (g_framefile != "none")
        in.push_back({g_framefile, "the frame picture"});
    in.push_back({s_musicfile.empty() ? m_datapath("sfx/sample.raw") : s_musicfile, "the sound"});
    // Each picture that any stage names is an input. Stageline is a null-ended list of stage
    // lists, and each stage list ends at the stage whose init_us is -1. Only slots for which
    // m_slotname gives a name are added.
    for (int l = 0; Stageline[l]; l++)
        for (const Stage *s = Stageline[l]; s->init_us != -1; s++)
            for (int32_t n : {s->slot_a, s->slot_b, s->slot_c})
                if (const char *name = m_slotname(n)) in.push_back({m_datapath(name), "a picture"});
    // An empty path means the option was not given. "-" means standard output, which cannot clash
    // with a file.
    auto output = [&](const std::string &path, const char *what) {
        if (!path.empty() && path != "-") out.push_back({path, what});
    };
    output(o.dump_file, "--dump");
    output(o.hashes_file, "--hashes");
    output(o.y4m_file, "--y4m");
    output(o.video_file, "--video");
    output(o.wav_file, "--wav");
    output(o.screenshot_file, "--screenshot");
    output(o.record_times_file, "--record-times");
    output(o.record_keys_file, "--record-keys");
    // --png writes DIR/frame_NNNNNN.png: an input of such a name in DIR would be replaced.
    if (!o.png_dir.empty()) {
        struct stat dir;
        bool dir_exists = stat(o.png_dir.c_str(), &dir) == 0;
        for (const OutName &i : in) {
            std::filesystem::path p(i.path);
            std::string name = p.filename().string();
            // Matches "frame_", then only digits, then ".png", at least 16 characters in all. That
            // is 6 + 6 + 4, so at least six digits: "frame_000012.png" matches, but "frame_12.png"
            // and "frame_00001x.png" do not.
            bool frame_name = name.size() >= 16 && name.rfind("frame_", 0) == 0 &&
                              name.compare(name.size() - 4, 4, ".png") == 0 &&
                              name.find_first_not_of("0123456789", 6) == name.size() - 4;
            struct stat parent;
            // A bare file name has an empty parent, which stands for the working directory.
            std::string up = p.parent_path().empty() ? "." : p.parent_path().string();
            // Compares directories by device and inode rather than by path text, so "out", "./out"
            // and a link to it all count as the same --png directory. When that directory does not
            // exist yet, no input can be inside it.
            if (frame_name && dir_exists && stat(up.c_str(), &parent) == 0 &&
                parent.st_dev == dir.st_dev && parent.st_ino == dir.st_ino)
                out.push_back({i.path, "--png"});
        }
    }
    std::string error;
    // out_check decides which input or output pairs collide and fills error with the single line
    // that is printed.
    if (out_check(in, out, error)) return true;
    fprintf(stderr, "quorvane: %s\n", error.c_str());
    return false;
}

// Each line of a message (a timeline's mistakes come one a line) after the program's name.
static void print_errors(const std::string &error) {
    size_t at = 0;
    // Using <= means an empty message still prints one line, and a message that ends in a newline
    // prints a last line with only the program's name. For example, "a\nb" prints "quorvane: a"
    // and then "quorvane: b".
    while (at <= error.size()) {
        size_t nl = error.find('\n', at);
        if (nl == std::string::npos) nl = error.size();
        fprintf(stderr, "quorvane: %.*s\n", (int)(nl - at), error.c_str() + at);
        at = nl + 1;
    }
}

int main(int argc, char **argv) {
    // Registered first, so standard output is checked on every ordinary return from main and on
    // every exit() call.
    atexit(close_stdout);
    m_at_fatal(note_fatal_ending);
    ShowOptions o;
    std::string error;
    std::string timeline_file;
    bool print_timeline = false, full = false, check = false, strict = false;
    bool list_pictures = false;
    bool data_given = false;
    // Options are read left to right, and a repeated option overwrites the earlier value. The
    // combination checks come after the loop, so the order of options does not matter for them.
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Takes the next argument as this option's value and moves i past it. It returns false
        // when the option is the last argument.
        auto value = [&](std::string &dst) {
            if (i + 1 >= argc) return false;
            dst = argv[++i];
            return true;
        };
        std::string v;
        if (!strcmp(a, "-nosound") || !strcmp(a, "-NOSOUND") || !strcmp(a, "--nosound")) {
            o.sound = false;
        } else if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
            // Returns at once: options after it are not read, but a bad option before it has
            // already ended the run.
            return print_text(usage);
        } else if (!strcmp(a, "--render")) {
            o.render = true;
        } else if (!strcmp(a, "--headless")) {
            o.headless = true;
        } else if (!strcmp(a, "--data")) {
            if (!value(o.data_dir)) return bad_usage("%s needs a directory", a);
            data_given = true;
        } else if (!strcmp(a, "--check")) {
            check = true;
        } else if (!strcmp(a, "--strict")) {
            strict = true;
        } else if (!strcmp(a, "--list-effects")) {
            return print_text(fx_list_effects());
        } else if (!strcmp(a, "--describe")) {
            if (!value(v)) return bad_usage("%s needs an effect name", a);
            const FxEntry *e = fx_find(v);
            if (!e) {
                std::vector<std::string> names;
                names.reserve(fx_registry_count);
                for (int k = 0; k < fx_registry_count; k++) names.push_back(fx_registry[k]->name);
                // tl_suggest gives a close effect name, or an empty string when none is close
                // enough.
                std::string near = tl_suggest(v, names);
                fprintf(stderr, "quorvane: no effect called %s%s (quorvane --list-effects)\n",
                        v.c_str(), near.empty() ? "" : ("; did you mean " + near + "?").c_str());
                return 2;
            }
            return print_text(fx_describe(e));
        } else if (!strcmp(a, "--list-pictures")) {
            list_pictures = true;
        } else if (!strcmp(a, "--times")) {
            if (!value(o.times_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--dump")) {
            if (!value(o.dump_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--hashes")) {
            if (!value(o.hashes_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--timeline")) {
            if (!value(timeline_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--print-timeline")) {
            print_timeline = true;
        } else if (!strcmp(a, "--full")) {
            full = true;
        } else if (!strcmp(a, "--fps")) {
            if (!value(v)) return bad_usage("%s needs a number", a);
            if (!whole_option(a, v, 1, 100000, o.fps, error)) return bad_usage("%s", error.c_str());
        } else if (!strcmp(a, "--every") || !strcmp(a, "--max-fps")) {
            if (!value(v)) return bad_usage("%s needs a number", a);
            // One branch serves both options; the reference selects which field receives the
            // checked number.
            int &dst = !strcmp(a, "--every") ? o.every : o.max_fps;
            if (!whole_option(a, v, 1, 100000, dst, error)) return bad_usage("%s", error.c_str());
        } else if (!strcmp(a, "--watch")) {
            o.watch = true;
        } else if (!strcmp(a, "--keys")) {
            if (!value(o.keys_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--record-keys")) {
            if (!value(o.record_keys_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--png")) {
            if (!value(o.png_dir)) return bad_usage("%s needs a directory", a);
        } else if (!strcmp(a, "--y4m")) {
            if (!value(o.y4m_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--video")) {
            if (!value(o.video_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--wav")) {
            if (!value(o.wav_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--record-times")) {
            if (!value(o.record_times_file)) return bad_usage("%s needs a file", a);
        } else if (!strcmp(a, "--scale")) {
            if (!value(v)) return bad_usage("%s needs a number", a);
            if (!whole_option(a, v, 1, 16, o.scale, error)) return bad_usage("%s", error.c_str());
        } else if (!strcmp(a, "--presentation")) {
            if (!value(v)) return bad_usage("%s needs bordered or doubled", a);
            if (v == "bordered")
                o.with_borders = 1;
            else if (v == "doubled")
                o.with_borders = 0;
            else
                return bad_usage("--presentation wants bordered or doubled, not %s",
                                 q_quote(v).c_str());
        } else if (!strcmp(a, "--screenshot")) {
            // Takes two arguments in order, the time and then the file. A screenshot also switches
            // on offline rendering.
            if (!value(v) || !value(o.screenshot_file))
                return bad_usage("%s needs a show time in seconds and a file", a);
            if (!q_parse_seconds(v, o.screenshot_us))
                return bad_usage("%s", q_seconds_error(a, v).c_str());
            o.render = true;
        } else if (!strcmp(a, "--start") || !strcmp(a, "--length")) {
            if (!value(v)) return bad_usage("%s needs a show time in seconds", a);
            // The same seconds parser serves both options, writing into start_us or length_us
            // depending on which option was given.
            if (!q_parse_seconds(v, !strcmp(a, "--start") ? o.start_us : o.length_us))
                return bad_usage("%s", q_seconds_error(a, v).c_str());
        } else {
            return bad_usage("unknown option %s", q_quote(a).c_str());
        }
    }
    // These checks run only after every option has been read. For example, "--hashes h.txt
    // --render" passes here because --render has been seen by now.
    if (!o.render && (!o.times_file.empty() || !o.hashes_file.empty()))
        return bad_usage("%s", "--times and --hashes need --render");
    if (!o.render &&
        (!o.png_dir.empty() || !o.y4m_file.empty() || !o.video_file.empty() || !o.wav_file.empty()))
        return bad_usage("%s", "--png, --y4m, --video and --wav need --render");
    if (!o.render && o.every > 1) return bad_usage("%s", "--every needs --render");
    if (full && !print_timeline) return bad_usage("%s", "--full goes with --print-timeline");
    // o.max_fps counts as given when it is nonzero.
    if (o.render && (o.watch || o.max_fps || !o.keys_file.empty() || !o.record_keys_file.empty()))
        return bad_usage("%s",
                         "--watch, --max-fps, --keys and --record-keys are for the live show");
    if (o.video_file == "-")
        return bad_usage("%s", "--video needs a file name: ffmpeg cannot write a video to "
                               "standard output (use --y4m - for a stream)");
    // Each comparison adds 0 or 1, so "--dump - --y4m -" sums to 2 and is refused.
    if ((o.dump_file == "-") + (o.y4m_file == "-") + (o.hashes_file == "-") > 1)
        return bad_usage("%s", "only one of --dump, --y4m and --hashes can go to standard output");
    // Without --data, the build tree's data folder is used, or an empty folder name when the
    // program is not run from its build tree.
    if (!data_given) o.data_dir = build_tree_data();
    if (o.watch) o.first_read = watch_clock();
    // Records point into the loaded file's blocks for the whole show.
    static TlTimeline tl;
    std::string text;
    if (!timeline_file.empty()) {
        // Set before tl_load, so picture names are resolved in the chosen data folder while the
        // file is loaded.
        m_datadir = o.data_dir; // built-in picture names are checked under it
        if (!tl_load(timeline_file, tl, error)) {
            print_errors(error);
            return 1;
        }
        // Set-ups that cannot show anything: reported, and played unless --strict.
        std::vector<std::string> warnings = tl_warnings(tl);
        for (const std::string &w : warnings) fprintf(stderr, "quorvane: %s\n", w.c_str());
        // Every warning has already been printed before --strict turns them into a failure.
        if (strict && !warnings.empty()) return 1;
    }
    if (list_pictures) {
        m_datadir = o.data_dir;
        // A null pointer asks for the built-in show's pictures. This listing comes before the
        // built-in check, so a folder with a wrongly sized picture can still be listed.
        return print_text(tl_list_pictures(timeline_file.empty() ? nullptr : &tl));
    }
    if (timeline_file.empty()) {
        // A user's data folder with a picture of the wrong size stops here,
        // before any frame or output.
        m_datadir = o.data_dir;
        if (!tl_check_builtin(error)) {
            fprintf(stderr, "quorvane: %s\n", error.c_str());
            return 1;
        }
    }
    // --check also looks at the built-in show's files. A --timeline file has already been through
    // tl_load and tl_warnings above.
    if (check && timeline_file.empty() && !tl_check_builtin_files(error)) {
        fprintf(stderr, "quorvane: %s\n", error.c_str());
        return 1;
    }
    if (check) {
        return print_text((timeline_file.empty() ? "the built-in show" : timeline_file) + ": ok\n");
    }
    if (print_timeline) {
        // full is passed only for a loaded file; the built-in show is printed by a call that does
        // not take it.
        bool ok = timeline_file.empty() ? tl_print_builtin(text, error)
                                        : tl_print_timeline(tl, text, error, full);
        if (!ok) {
            fprintf(stderr, "quorvane: cannot write the timeline: %s\n", error.c_str());
            return 1;
        }
        return print_text(text);
    }
    // Only live play and rendering reach this point; --check, --print-timeline and --list-pictures
    // have already returned.
    if (timeline_file.empty()) {
        timeline_builtin();
    } else {
        tl_install(tl);
        o.timeline_file = timeline_file;
        o.timeline = &tl;
    }
    // The data folder is set on every path that reaches play_main, including the --timeline path,
    // which also set it before loading.
    m_datadir = o.data_dir;
    // A clash between outputs and inputs exits with 2, the same status as a usage error.
    if (!outputs_are_safe(o, timeline_file)) return 2;
    // play_main's result becomes the exit status.
    return play_main(o);
}
