// test_hostile.cpp: the program against hostile inputs and outputs, one row a
// case: crashes found at run time, outputs that would destroy inputs or each
// other, failed writes, files that are not regular files, size limits,
// damaged data, a missing display. Each row runs the real program in a
// folder of small files and checks the exit status, the one line it prints,
// and that no file that was there before changed (outputs appear only when
// the row expects them, and no temporary file is left behind).
#include "qv_run.h"
#include "qv_test.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes `bytes` exactly, NULs included, replacing any file at `path`; a failed open fails the
// test and returns, which make_fixture's callers see through ASSERT_NO_FATAL_FAILURE.
void spit(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Every file under `dir` with what would show a change: size, modification
// time and inode (a file replaced by a rename gets a new one).
struct Stamp {
    // Size in bytes from lstat.
    uintmax_t size;
    // Modification time in nanoseconds, so two writes within the same second still compare
    // unequal.
    int64_t mtime_ns;
    ino_t ino;
    // Two stamps match only when size, time and inode all match; the map comparison at the end of
    // each row relies on this.
    bool operator==(const Stamp &o) const {
        return size == o.size && mtime_ns == o.mtime_ns && ino == o.ino;
    }
};
// Keys are paths relative to `dir`, so snapshots taken before and after a run compare key by key.
std::map<std::string, Stamp> stamps(const std::string &dir) {
    std::map<std::string, Stamp> m;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        // lstat does not follow links, so symlinks, FIFOs, directories and devices are all
        // skipped; only regular files are stamped, and reading a FIFO here would never happen.
        if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        m[fs::relative(e.path(), dir).string()] = {
            (uintmax_t)st.st_size, (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec,
            st.st_ino};
    }
    return m;
}

// The parameters given to both plane3d records in planes.tl.
const char *const PLANE = "pos_x=2000 pos_y=2000 pos_z=-12408 angle_x=-144 angle_y=48 angle_z=468";

// The folder every row runs in: a one-second show of one zooming picture and
// variants of it, its data folder with a short sound, and damaged, special
// and oversized files beside them.
void make_fixture(const QvTempDir &d) {
    // Every fixture file is derived from the real data folder, so the rows exercise the same
    // picture and sound formats the program ships with.
    std::string data = qv_data_dir();
    for (const char *sub :
         {"data/sfx", "nosound", "fifodata/sfx", "empty/sfx", "dir", "tmp", "bin"})
        fs::create_directories(d / sub);
    // The first 5000 bytes of the real sound, more than the 1024-byte buffer the empty-sound row
    // names, so "data" gives an audible but short show.
    std::string sample = qv_slurp(data + "/sfx/sample.raw").substr(0, 5000);
    spit(d / "data/sfx/sample.raw", sample);
    // A zero-byte sound for the row that expects the silent-show warning.
    spit(d / "empty/sfx/sample.raw", "");
    // mkfifo returns 0 on success; these FIFOs have no writer, so a program that opened one for
    // reading would block, and the rows expect a refusal instead.
    ASSERT_EQ(mkfifo((d / "fifodata/sfx/sample.raw").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0644), 0);
    // The link's target is its own name in the same folder, so resolving it fails with too many
    // levels of symbolic links.
    fs::create_symlink("loop", d / "loop");

    std::string pic = qv_slurp(data + "/gfx/02.pcx"); // 128 x 128, palette at the end
    spit(d / "p.pcx", pic);
    // The first 1000 bytes only, which the row for a picture that ends early quotes in its
    // warning.
    spit(d / "short.pcx", pic.substr(0, 1000));
    std::string unmarked = pic;
    // Zeroes the byte 769 from the end, the one the missing-marker row reports as "is 0, not 12";
    // the rest of the picture is untouched.
    unmarked[unmarked.size() - 769] = 0;
    spit(d / "unmarked.pcx", unmarked);
    spit(d / "sparse.pcx", pic);
    // 3ull << 30 is 3221225472 bytes, the size the row quotes; the file is extended with a hole,
    // so it takes no disk space.
    fs::resize_file(d / "sparse.pcx", 3ull << 30); // sparse: no disk space
    spit(d / "water.pcx", qv_slurp(data + "/gfx/palbig.pcx"));

    // Each generated timeline has length 1 s and one picture in slot 1 with a zoom layer, so only
    // the picture name differs between variants.
    auto show = [&](const std::string &name, const std::string &picture) {
        spit(d / name, "length 1\nframe none\npicture 1 " + picture +
                           "\nlayer\nzoom 0 1 1 none 196 zoom_start=2 zoom_end=1\n");
    };
    show("show.tl", "p.pcx");
    // The absolute path of the same picture, for the row checking that absolute picture paths
    // load.
    show("abs.tl", d / "p.pcx");
    for (const char *p : {"short", "unmarked", "sparse"})
        show(std::string(p) + ".tl", std::string(p) + ".pcx");
    // Timelines naming a FIFO, a directory and the self-referring link as their picture.
    for (const char *p : {"fifo", "dir", "loop"}) show(std::string(p) + ".tl", p);
    show("zero.tl", "/dev/zero");
    // Two plane3d records in separate layers, 0 to 2 s and 2 to 4 s, both reading picture 167, and
    // a third layer of copycon records over the same spans.
    spit(d / "planes.tl", std::string("length 4\nframe none\npicture 167 water.pcx\n") +
                              "layer\nplane3d 0 2 167 none 188 " + PLANE + "\n" +
                              "layer\nplane3d 2 4 167 none 189 " + PLANE + "\n" +
                              "layer\ncopycon 0 2 188 none 196\ncopycon 2 4 189 none 196\n");
    spit(d / "big.tl", "");
    // 17 << 20 is 17825792 bytes, one MB over the 16777216-byte limit quoted by the
    // oversized-timeline row.
    fs::resize_file(d / "big.tl", 17 << 20);
    // One time of 3000000 microseconds, that is 3 s, after the first plane3d record of planes.tl
    // has ended at 2 s.
    spit(d / "late.txt", "3000000\n");
    // The length argument keeps the embedded NUL; the constructor without it would stop at "12".
    spit(d / "nul.txt", std::string("12\0junk\n", 8));
    // Outputs of an earlier run, which a failed run must leave as they are.
    spit(d / "old.wav", "an earlier sound");
    spit(d / "old.mp4", "an earlier video");
    // An ffmpeg that fails at once, and one that never reads.
    spit(d / "bin/ffmpeg", "#!/bin/sh\nexit 3\n");
    fs::create_directories(d / "slow");
    // exec makes sleep replace the shell, so the fake ffmpeg stays alive without ever reading its
    // input until it is killed.
    spit(d / "slow/ffmpeg", "#!/bin/sh\nexec sleep 60\n");
    // Adds owner read, write and execute so the shell can run both scripts when they are found
    // first on PATH.
    for (const char *f : {"bin/ffmpeg", "slow/ffmpeg"})
        fs::permissions(d / f, fs::perms::owner_all, fs::perm_options::add);

    // A timeline named as a PNG frame, and the frames of an earlier render.
    fs::create_directories(d / "pngin");
    // A copy of abs.tl under a frame name, so --png pngin would write its first frame over the
    // timeline being read.
    fs::copy_file(d / "abs.tl", d / "pngin/frame_000000.png");
    fs::create_directories(d / "frames");
    // Frames left by an earlier render, which the failing --png row must not overwrite or remove.
    spit(d / "frames/frame_000000.png", "an earlier frame");
    spit(d / "frames/frame_000001.png", "an earlier frame");

    // Data folders of the built-in show with one file it reads replaced:
    // gone, a FIFO, a directory, a device, a symlink loop.
    auto builtin_data = [&](const std::string &name, const std::string &file, char kind) {
        // Mirrors the real gfx and sfx folders with one symlink per file, leaving out `file`, so
        // the built-in show finds every other file it reads.
        for (const char *sub : {"gfx", "sfx"}) {
            fs::create_directories(d / name + "/" + sub);
            for (const auto &e : fs::directory_iterator(data + "/" + sub)) {
                std::string rel = std::string(sub) + "/" + e.path().filename().string();
                if (rel != file) fs::create_symlink(e.path(), d / name + "/" + rel);
            }
        }
        // With kind '-' nothing is made here, so the file is simply missing.
        std::string at = d / name + "/" + file;
        if (kind == 'f') {
            ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
        }
        if (kind == 'd') fs::create_directories(at);
        // A symlink to /dev/zero, so the path resolves to a device rather than a regular file.
        if (kind == 'z') fs::create_symlink("/dev/zero", at);
        // The target is the file's own name, resolved in its own folder, which makes a symlink
        // loop.
        if (kind == 'l') fs::create_symlink(fs::path(file).filename(), at);
    };
    builtin_data("pic_gone", "gfx/t01.pcx", '-');
    builtin_data("pic_fifo", "gfx/t01.pcx", 'f');
    builtin_data("pic_dir", "gfx/t01.pcx", 'd');
    builtin_data("pic_zero", "gfx/t01.pcx", 'z');
    builtin_data("pic_loop", "gfx/t01.pcx", 'l');
    builtin_data("frame_gone", "gfx/border.chk", '-');
    builtin_data("frame_fifo", "gfx/border.chk", 'f');
    builtin_data("sound_gone", "sfx/sample.raw", '-');
    builtin_data("sound_zero", "sfx/sample.raw", 'z');
    builtin_data("sound_loop", "sfx/sample.raw", 'l');
}

// One case of the table; members after `line` have defaults, so most rows give only the first six
// values.
struct Row {
    const char *item; // the fault the row guards against
    std::string env;  // assignments before the program (shell words)
    std::string args; // run in the fixture folder
    int status;       // exit status; 128 + signal when killed
    bool on_stderr;   // where the line is expected
    std::string line; // the one line ({D} = the folder; "..." at the end: a prefix);
                      // empty: nothing on standard error
    std::vector<std::string> creates = {}; // outputs the row makes
    bool usage = false;                    // the line is followed by the usage text
    bool interrupt = false;                // SIGTERM once the sound for ffmpeg is written
    // With this set the row's `env` is not applied and standard output is not saved.
    const char *pipe_to = nullptr;         // standard output goes to this command instead
};

// Replaces every "{D}", not only the first; for example "{D}/p.pcx" becomes the fixture path
// followed by "/p.pcx".
std::string expand(std::string s, const std::string &dir) {
    for (size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, dir);
    return s;
}

// Runs `cmd` through the shell (which execs the program, so the pid is the
// program's); standard output and error go to files. With `interrupt`, sends
// SIGTERM as soon as a temporary WAV appears in `tmp`.
int run(const std::string &cmd, bool interrupt, const std::string &tmp) {
    // The child only execs the shell; if exec itself fails it exits with 127, which no row
    // expects.
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", cmd.c_str(), (char *)nullptr);
        _exit(127);
    }
    if (interrupt) {
        // Polls every 10 ms, giving up after 1000 tries (about 10 s), for a name starting with
        // "quorvane-" in `tmp`; rfind at position 0 is a prefix test.
        for (int i = 0; i < 1000; i++) {
            bool there = false;
            for (const auto &e : fs::directory_iterator(tmp))
                there |= e.path().filename().string().rfind("quorvane-", 0) == 0;
            if (there) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The extra 200 ms lets the fake ffmpeg start before the signal, so the row checks that an
        // interrupted run with ffmpeg running leaves no temporary file.
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // ffmpeg runs
        kill(pid, SIGTERM);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A normal exit gives its status; death by signal gives 128 plus the signal, as a shell
    // reports it; anything else gives -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
}

} // namespace

// Every row runs in the same fixture folder, so each one must leave it exactly as it found it for
// the next row's snapshot to be meaningful.
TEST(Hostile, EveryFaultIsOneLineAndNoFileIsDestroyed) {
    // Logs live in a separate temporary folder so the captured output files never show up in the
    // fixture's snapshots.
    QvTempDir d("hostile"), logs("hostile_logs");
    ASSERT_NO_FATAL_FAILURE(make_fixture(d));
    // The common prefix for rendering rows: data from the fixture's "data" folder and no window.
    const std::string R = "--data data --render ";
    // Options of env that remove these variables, so the live-show row runs with no display to
    // open.
    const std::string nodisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
    // The one-second zoom show written by make_fixture.
    const std::string S = "--timeline show.tl ";
    // Status 2 rows are refused option combinations, some followed by usage text; status 1 rows
    // are failures reported on one line; status 0 rows must succeed, some with a warning.
    const Row rows[] = {
        {"1: two plane3d records in two layers", "", R + "--timeline planes.tl --fps 10", 0, true,
         ""},
        {"2: a record ends before the first frame", "", R + "--timeline planes.tl --times late.txt",
         0, true, ""},
        {"3: a directory as the timeline", "", R + "--timeline dir", 1, true,
         "quorvane: cannot read timeline dir: Is a directory"},
        {"4: --wav onto the sound", "", R + S + "--wav data/sfx/sample.raw", 2, true,
         "quorvane: --wav data/sfx/sample.raw is the sound (data/sfx/sample.raw), which the show "
         "reads: it would be destroyed"},
        {"4: --screenshot onto a picture", "", R + S + "--screenshot 0.5 p.pcx", 2, true,
         "quorvane: --screenshot p.pcx is a picture ({D}/p.pcx), which the show reads: it would "
         "be destroyed"},
        {"4: --record-times onto the timeline", "", R + S + "--record-times show.tl", 2, true,
         "quorvane: --record-times show.tl is the timeline (show.tl), which the show reads: it "
         "would be destroyed"},
        {"4: two outputs, one file", "", R + S + "--y4m same --dump same", 2, true,
         "quorvane: --y4m same and --dump same are the same file"},
        {"4: another name of one file", "", R + S + "--wav ./x.wav --y4m dir/../x.wav", 2, true,
         "quorvane: --wav ./x.wav and --y4m dir/../x.wav are the same file"},
        {"4: --video -",
         "",
         R + S + "--video -",
         2,
         true,
         "quorvane: --video needs a file name: ffmpeg cannot write a video to standard output "
         "(use --y4m - for a stream)",
         {},
         true},
        {"4: a failed render keeps earlier outputs", "PATH={D}/bin:$PATH",
         R + S + "--wav old.wav --video old.mp4", 1, false,
         "Fatal Error: ffmpeg stopped before the end of old.mp4..."},
        {"4: an interrupted --video leaves nothing",
         "PATH={D}/slow:$PATH",
         R + S + "--wav old.wav --video old.mp4",
         128 + SIGTERM,
         true,
         "",
         {},
         false,
         true},
        {"4: a reader of the stream that stops early",
         "",
         R + S + "--dump - --wav o.wav",
         0,
         true,
         "",
         {},
         false,
         false,
         "head -c 1"},
        {"4: a good render writes every output",
         "",
         R + S +
             "--y4m o.y4m --wav o.wav --dump o.dump --hashes o.txt --screenshot 0.5 o.png "
             "--record-times o.times",
         0,
         true,
         "",
         {"o.y4m", "o.wav", "o.dump", "o.txt", "o.png", "o.times"}},
        {"5: a fatal error while --dump - streams", "", "--data nosound --render " + S + "--dump -",
         1, true, "Fatal Error: File not found:nosound/sfx/sample.raw at :0.000000"},
        {"5: a fatal error while --y4m - streams", "", "--data nosound --render " + S + "--y4m -",
         1, true, "Fatal Error: File not found:nosound/sfx/sample.raw at :0.000000"},
        {"6: --print-timeline into a full disk", "", S + "--print-timeline >/dev/full", 1, true,
         "quorvane: cannot write to standard output: No space left on device"},
        {"6: --help into a full disk", "", "--help >/dev/full", 1, true,
         "quorvane: cannot write to standard output: No space left on device"},
        {"6: the report into a full disk", "", R + S + ">/dev/full", 1, true,
         "quorvane: cannot write the report: No space left on device"},
        {"7: a directory as --times", "", R + S + "--times dir", 1, true,
         "quorvane: cannot read times file dir: Is a directory"},
        {"7: a NUL in --times", "", R + S + "--times nul.txt", 1, true,
         "quorvane: nul.txt:1: show time in microseconds \"12\\x00junk\" is not a whole number "
         "from 0 to 2147483647"},
        {"8: a FIFO as the timeline", "", R + "--timeline fifo", 1, true,
         "quorvane: cannot read timeline fifo: not a regular file (a FIFO)"},
        {"8: a FIFO as a picture", "", R + "--timeline fifo.tl", 1, true,
         "quorvane: fifo.tl:3: picture file \"fifo\" cannot be read: not a regular file (a FIFO) "
         "(looked for {D}/fifo)"},
        {"8: a FIFO as the sound", "", "--data fifodata --render " + S, 1, false,
         "Fatal Error: Cannot read fifodata/sfx/sample.raw: not a regular file (a FIFO) at "
         ":0.000000"},
        {"9: a timeline file over 16 MB", "", R + "--timeline big.tl", 1, true,
         "quorvane: cannot read timeline big.tl: 17825792 bytes, more than the 16777216 a "
         "timeline file may have"},
        {"9: a picture file far larger than its picture", "", R + "--timeline sparse.tl", 1, false,
         "Fatal Error: PCX file larger than its picture can need (3221225472 bytes, at most "
         "99201):{D}/sparse.pcx at :0.000000"},
        {"10: a picture that ends early", "", R + "--timeline short.tl", 0, true,
         "quorvane: warning: {D}/short.pcx: the pixel data ends early (the file has 1000 bytes); "
         "the missing pixels and the palette read as 255"},
        {"10: a missing palette marker", "", R + "--timeline unmarked.tl", 0, true,
         "quorvane: warning: {D}/unmarked.pcx: the palette marker is missing (byte " +
             std::to_string(qv_slurp(qv_data_dir() + "/gfx/02.pcx").size() - 769) +
             " is 0, not 12)"},
        {"10: an empty sound", "", "--data empty --render " + S, 0, true,
         "quorvane: warning: empty/sfx/sample.raw: the sound has 0 bytes, less than one buffer "
         "of 1024: the show is silent"},
        {"11: the live show without a display", nodisplay, S + "-nosound", 1, false,
         "Fatal Error: Cannot open a window: no display..."},
        {"12: a directory as a picture", "", R + "--timeline dir.tl", 1, true,
         "quorvane: dir.tl:3: picture file \"dir\" cannot be read: Is a directory (looked for "
         "{D}/dir)"},
        {"12: a symlink loop as a picture", "", R + "--timeline loop.tl", 1, true,
         "quorvane: loop.tl:3: picture file \"loop\" cannot be read: Too many levels of symbolic "
         "links (looked for {D}/loop)"},
        {"13: a picture by absolute path", "", R + "--timeline abs.tl", 0, true, ""},
        {"13: a device as a picture", "", R + "--timeline zero.tl", 1, true,
         "quorvane: zero.tl:3: picture file \"/dev/zero\" cannot be read: not a regular file (a "
         "device) (looked for /dev/zero)"},
        {"3: --png over the timeline", "", R + "--timeline pngin/frame_000000.png --png pngin", 2,
         true,
         "quorvane: --png pngin/frame_000000.png is the timeline (pngin/frame_000000.png), which "
         "the show reads: it would be destroyed"},
        {"3: a failed render leaves the PNG frames of an earlier one", "",
         R + S + "--png frames --hashes /dev/full", 1, false,
         "Fatal Error: Cannot write hashes file /dev/full: No space left on device at :0.983333"},
        // --check of the built-in show reads every file the show will.
        {"14: --check, a picture gone", "", "--data pic_gone --check", 1, true,
         "quorvane: the built-in show, layer 1 at 0 s: slot 73: File not found:pic_gone/gfx/"
         "t01.pcx"},
        {"14: --check, a FIFO as a picture", "", "--data pic_fifo --check", 1, true,
         "quorvane: the built-in show, layer 1 at 0 s: slot 73: Cannot read pic_fifo/gfx/t01.pcx: "
         "not a regular file (a FIFO)"},
        {"14: --check, a directory as a picture", "", "--data pic_dir --check", 1, true,
         "quorvane: the built-in show, layer 1 at 0 s: slot 73: Cannot read pic_dir/gfx/t01.pcx: "
         "Is a directory"},
        {"14: --check, a device as a picture", "", "--data pic_zero --check", 1, true,
         "quorvane: the built-in show, layer 1 at 0 s: slot 73: Cannot read pic_zero/gfx/t01.pcx: "
         "not a regular file (a device)"},
        {"14: --check, a symlink loop as a picture", "", "--data pic_loop --check", 1, true,
         "quorvane: the built-in show, layer 1 at 0 s: slot 73: Cannot read pic_loop/gfx/t01.pcx: "
         "Too many levels of symbolic links"},
        {"14: --check, the frame picture gone", "", "--data frame_gone --check", 1, true,
         "quorvane: the built-in show: frame picture ..."},
        {"14: --check, a FIFO as the frame picture", "", "--data frame_fifo --check", 1, true,
         "quorvane: the built-in show: frame picture ..."},
        {"14: --check, the sound gone", "", "--data sound_gone --check", 1, true,
         "quorvane: the built-in show: cannot read the sound sound_gone/sfx/sample.raw: No such "
         "file or directory"},
        {"14: --check, a device as the sound", "", "--data sound_zero --check", 1, true,
         "quorvane: the built-in show: cannot read the sound sound_zero/sfx/sample.raw: not a "
         "regular file (a device)"},
        {"14: --check, a symlink loop as the sound", "", "--data sound_loop --check", 1, true,
         "quorvane: the built-in show: cannot read the sound sound_loop/sfx/sample.raw: Too many "
         "levels of symbolic links"},
        {"17: --start at the end of the show", "", R + S + "--start 1", 1, true,
         "quorvane: show time 1.000000 s for --start is past the end of the show (1.000000 s)"},
        {"17: --start past the end of the live show", "",
         "--data data --headless -nosound " + S + "--start 5", 1, true,
         "quorvane: show time 5.000000 s for --start is past the end of the show (1.000000 s)"},
        {"18: --dump - into a full disk", "", R + S + "--dump - >/dev/full", 1, true,
         "Fatal Error: Cannot write dump file -: No space left on device at :0.000000"},
        // A key recording is read as a times file is.
        {"16: a device as --keys", "", "--data data --headless -nosound " + S + "--keys /dev/zero",
         1, false,
         "Fatal Error: cannot read key recording /dev/zero: not a regular file (a device) at "
         ":0.000000"},
        {"16: a FIFO as --keys", "", "--data data --headless -nosound " + S + "--keys fifo", 1,
         false,
         "Fatal Error: cannot read key recording fifo: not a regular file (a FIFO) at :0.000000"},
        {"16: a directory as --keys", "", "--data data --headless -nosound " + S + "--keys dir", 1,
         false, "Fatal Error: cannot read key recording dir: Is a directory at :0.000000"},
        // A FIFO in the data folder is refused, never waited on.
        {"15: --render, a FIFO as a picture", "", "--data pic_fifo --render --length 0.1", 1, false,
         "Fatal Error: Cannot read pic_fifo/gfx/t01.pcx: not a regular file (a FIFO) at "
         ":0.000000"},
        {"15: --print-timeline, a FIFO as a picture", "",
         "--data pic_fifo --print-timeline >/dev/null", 0, true, ""},
        {"15: --list-pictures, a FIFO as a picture", "",
         "--data pic_fifo --list-pictures >/dev/null", 0, true, ""},
    };
    // Capture files for the program's two streams, rewritten by every row.
    const std::string out = logs / "out", err = logs / "err";
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item);
        // Taken afresh for each row, after the previous row has removed the outputs it was allowed
        // to make.
        std::map<std::string, Stamp> before = stamps(d.dir);
        // Removing them keeps a row that writes nothing from being checked against an earlier
        // row's text.
        fs::remove(out);
        fs::remove(err);
        // A row's own redirection of standard output comes last and wins.
        std::string cmd = "cd " + d.dir + " && exec env " + expand(row.env, d.dir) +
                          " TMPDIR=" + (d / "tmp") + " " + QV_BINARY_DIR + "/quorvane >" + out +
                          " 2>" + err + " " + row.args;
        // Standard output flows into the reader command and its own output is discarded; there is
        // no exec, so run waits on the shell, whose status a POSIX shell takes from the last
        // command of the pipeline.
        if (row.pipe_to)
            cmd = "cd " + d.dir + " && env TMPDIR=" + (d / "tmp") + " " + QV_BINARY_DIR +
                  "/quorvane " + row.args + " 2>" + err + " | " + row.pipe_to + " >/dev/null";
        EXPECT_EQ(run(cmd, row.interrupt, d / "tmp"), row.status);
        // The stream chosen by on_stderr must hold the expected line; the other one is checked
        // only for failing rows.
        std::string text = qv_slurp(row.on_stderr ? err : out);
        std::string other = qv_slurp(row.on_stderr ? out : err);
        std::string want = expand(row.line, d.dir);
        // A trailing "..." makes the rest a prefix: the text must start with it and contain
        // exactly one newline, so it is still a single line.
        if (want.size() > 3 && want.compare(want.size() - 3, 3, "...") == 0) {
            want.resize(want.size() - 3);
            EXPECT_EQ(text.rfind(want, 0), 0u) << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        } else if (row.usage) {
            // Only the start is compared, since the usage text that follows the line may change.
            EXPECT_EQ(text.rfind(want + "\nusage: quorvane", 0), 0u) << text;
        } else if (!want.empty() || row.on_stderr) {
            EXPECT_EQ(text, want.empty() ? "" : want + "\n");
        }
        // Whichever stream does not hold the line: nothing there, or the
        // report of a run that succeeded.
        if (row.status != 0) {
            // A failing run may print only its one line; a successful run may also write its
            // report to the other stream.
            EXPECT_EQ(other, "") << "the other stream";
        }
        std::map<std::string, Stamp> after = stamps(d.dir);
        // after[f] would insert an empty stamp for a missing name, but the failed EXPECT_TRUE has
        // already recorded the fault and the entry is erased right away.
        for (const std::string &f : row.creates) {
            EXPECT_TRUE(after.count(f)) << f << " was not written";
            EXPECT_GT(after[f].size, 0u) << f;
            after.erase(f);
            fs::remove(d / f);
        }
        // Any regular file with a new size, time or inode, or one added or removed, makes the maps
        // differ.
        EXPECT_TRUE(after == before) << "a file changed, appeared or went";
        // Names each file that was not there before, which the map comparison alone would not say.
        for (const auto &[name, stamp] : after)
            if (!before.count(name)) ADD_FAILURE() << "left behind: " << name;
    }
}
