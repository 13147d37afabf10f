// test_live.cpp: the live window under SDL's dummy drivers, driven by key
// recordings: pause, step and loop land on the exact frames; a reload keeps
// the show time and the exact state; a broken file keeps the old show; the
// panel and the error line never reach the screen copy captures read.
#include "qv_run.h"
#include "qv_test.h"

#include "engine/fx_registry.h"
#include "frontend/live.h"
#include "frontend/reload.h"
#include "frontend/overlay.h"
#include "frontend/play.h"
#include "frontend/seek.h"
#include "engine/show.h"
#include "engine/timeline.h"
#include "frontend/tl_file.h"
#include "frontend/watch.h"
#include "platform/g_screen.h"
#include "platform/m_slots.h"

#include <SDL.h>
#include <algorithm>
#include <fcntl.h>
#include <sys/wait.h>
#include <sndfile.h>
#include <unistd.h>
#include <array>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t FRAME_BYTES = 160 * 128 * 4;

std::vector<std::string> frames_of(const std::string &dump) {
    std::vector<std::string> out;
    for (size_t at = 0; at + FRAME_BYTES <= dump.size(); at += FRAME_BYTES)
        out.push_back(dump.substr(at, FRAME_BYTES));
    return out;
}

// Frames of an offline render with `args`.
std::vector<std::string> rendered(const std::string &args, const std::string &dir) {
    std::string dump = dir + "/render.raw";
    qv_run("--render --data " + qv_data_dir() + " " + args + " --dump " + dump);
    return frames_of(qv_slurp(dump));
}

std::string frame_bytes() {
    return std::string((const char *)textures[SLOT_FRAME_BUFFER]->pixels, FRAME_BYTES);
}

std::vector<int32_t> times_of(const std::string &path) {
    std::vector<int32_t> t;
    std::ifstream in(path);
    for (int32_t v; in >> v;) t.push_back(v);
    return t;
}

std::string temp_dir(const char *name) {
    std::string d = testing::TempDir() + "qv_live_" + name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

void write_file(const std::string &path, const std::string &text) {
    // Saved as editors do: a new file renamed over the old one.
    std::ofstream(path + ".new") << text;
    fs::rename(path + ".new", path);
}

// The key names of a recording, in order.
std::vector<std::string> key_names(const std::string &path) {
    std::vector<std::string> names;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') names.push_back(line.substr(line.find(' ') + 1));
    return names;
}

// Waits (up to 8 s) until `done` holds, as an editor watching the show would.
template <typename F> void wait_for(F done) {
    for (int i = 0; i < 400 && !done(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool log_has(const std::string &log, const char *what) {
    return qv_slurp(log).find(what) != std::string::npos;
}

// Peak resident memory of the program run with `args`, in bytes; -1 when it
// failed. A child forked from this process starts with the pages of this
// one (frames read back can be hundreds of MB), and its peak keeps them past
// exec; so a small process in between starts it, and reports its peak.
long peak_of(const std::string &args) {
    const std::string script = temp_dir("peak") + "/peak.py";
    std::ofstream(script) << "import os, sys\n"
                             "pid = os.fork()\n"
                             "if pid == 0:\n"
                             "    os.execv('/bin/sh', ['sh', '-c', 'exec ' + sys.argv[1]])\n"
                             "_, st, ru = os.wait4(pid, 0)\n"
                             "print(ru.ru_maxrss if os.waitstatus_to_exitcode(st) == 0 else -1)\n";
    std::string cmd = "python3 " + script + " '" + std::string(QV_BINARY_DIR) + "/quorvane " +
                      args + " >/dev/null 2>/dev/null'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    long kb = -1;
    if (fscanf(p, "%ld", &kb) != 1) kb = -1;
    pclose(p);
    return kb < 0 ? -1 : kb * 1024;
}

// Frames a live run has dumped so far into `dir`: the dump is written under a
// temporary name beside its own until the show ends.
uintmax_t dumped_frames(const std::string &dir) {
    uintmax_t most = 0;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        uintmax_t size = e.file_size(ec);
        if (!ec && name.starts_with(".qv-")) most = std::max(most, size);
    }
    return most / FRAME_BYTES;
}

// The built-in show started offline in this process, ready to seek and reload.
void start_builtin() {
    timeline_builtin();
    tl_install_pictures(nullptr); // no picture of an earlier test's timeline
    ShowOptions o;
    o.render = true;
    o.data_dir = qv_data_dir();
    show_startup(o);
    reload_init(nullptr);
    seek_init(60);
}

} // namespace

// Pause at the start, six steps, loop start, six steps, loop end, looping
// on, one step back, play: the frames are those of a render, and the show
// then stays inside the loop, starting it again at its exact first frame.
TEST(Live, KeyRecordingPausesStepsAndLoops) {
    std::string d = temp_dir("keys");
    std::vector<std::string> want = rendered("--length 0.3", d);
    ASSERT_EQ(want.size(), 18u);
    std::vector<std::string> script = {"p"};
    for (int i = 0; i < 6; i++) script.push_back(".");
    script.push_back("[");
    for (int i = 0; i < 6; i++) script.push_back(".");
    script.insert(script.end(), {"]", "l", ",", "p"});
    std::string keys;
    for (size_t i = 0; i < script.size(); i++)
        keys += std::to_string(i * 1000) + " " + script[i] + "\n";
    keys += "700000 esc\n";
    std::ofstream(d + "/keys.txt") << keys;

    for (std::string run : {"keys.txt", "recorded.txt"}) {
        std::string record = run == "keys.txt" ? " --record-keys " + d + "/recorded.txt" : "";
        RunResult r =
            qv_run("--data " + qv_data_dir() + " --headless -nosound --keys " + d + "/" + run +
                   record + " --dump " + d + "/live.raw --record-times " + d + "/times.txt");
        ASSERT_EQ(r.status, 0) << run;
        std::vector<std::string> got = frames_of(qv_slurp(d + "/live.raw"));
        std::vector<int32_t> times = times_of(d + "/times.txt");
        ASSERT_EQ(got.size(), times.size());
        ASSERT_GT(got.size(), 15u) << run;
        for (int k = 0; k <= 12; k++) EXPECT_TRUE(got[(size_t)k] == want[(size_t)k]) << run << k;
        EXPECT_TRUE(got[13] == want[11]) << run << ": a step back";
        // Playing on from frame 11: the loop end at frame 12 sends it back to frame 6.
        const int32_t loop_a = show_time_at(6, 60), loop_b = show_time_at(12, 60);
        bool wrapped = false;
        for (size_t i = 14; i < got.size(); i++) {
            EXPECT_GE(times[i], loop_a) << run << i;
            EXPECT_LT(times[i], loop_b) << run << i;
            if (times[i] == loop_a) {
                wrapped = true;
                EXPECT_TRUE(got[i] == want[6]) << run << i;
            }
        }
        EXPECT_TRUE(wrapped) << run;
    }
    // The recording names the keys in the order they were pressed.
    script.push_back("esc");
    EXPECT_EQ(key_names(d + "/recorded.txt"), script);
}

TEST(Live, BadKeyRecordingsNameTheLine) {
    std::string d = temp_dir("badkeys");
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"0 p\n5 jump\n", ":2: unknown key \"jump\""},
        {"10 p\n5 p\n", ":2: time 5 is earlier than the line before"},
        {"# fine\np\n", ":2: expected microseconds, a space and a key name, got \"p\""},
    };
    for (const Case &c : cases) {
        std::ofstream(d + "/k.txt") << c.text;
        std::vector<LiveKey> keys;
        std::string error;
        EXPECT_FALSE(live_read_keys(d + "/k.txt", keys, error));
        EXPECT_EQ(error, d + "/k.txt" + c.error);
    }
    std::ofstream(d + "/k.txt") << "0 shift+3\n12 quit\n";
    std::vector<LiveKey> keys;
    std::string error;
    ASSERT_TRUE(live_read_keys(d + "/k.txt", keys, error)) << error;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(live_key_name(keys[0].sym, keys[0].shift), "shift+3");
    EXPECT_EQ(keys[1].sym, LIVE_QUIT);
}

// Paused at 1 s, the file is saved with a change: the frame shown is the
// new show's frame at 1 s with its exact state. Then a broken save: the
// error is reported and the show stays as it was.
TEST(Live, ReloadKeepsTheShowTimeAndABrokenFileKeepsTheOldShow) {
    std::string d = temp_dir("reload");
    auto show = [](const char *zoom_end) {
        return std::string("length 4\nlayer\nzoom 0 4 1 none 196 zoom_start=4 zoom_end=") +
               zoom_end + "\nlayer\ntwirl 0 4 73 none 197\nlayer\naddclamp 0 4 196 197 196\n";
    };
    std::string tl = d + "/show.tl";
    write_file(tl, show("1"));
    std::ofstream(d + "/changed.tl") << show("2.5");
    std::ofstream(d + "/keys.txt") << "0 p\n1000 right\n9000000 esc\n";
    auto frame_at_1s = [&](const std::string &file) {
        return rendered("--timeline " + file + " --start 1 --length 1.000001", d);
    };
    std::vector<std::string> old_1s = frame_at_1s(tl), new_1s = frame_at_1s(d + "/changed.tl");
    ASSERT_EQ(old_1s.size(), 1u);
    ASSERT_EQ(new_1s.size(), 1u);
    ASSERT_FALSE(old_1s[0] == new_1s[0]);

    std::string dump = d + "/live.raw", err = d + "/err.txt";
    std::thread editor([&] {
        wait_for([&] { return dumped_frames(d) >= 2; });
        write_file(tl, show("2.5"));
        wait_for([&] { return dumped_frames(d) >= 3; });
        write_file(tl, show("2.5") + "zoom 4 5 1 none 196 zoom_stop=1\n");
        wait_for([&] { return log_has(err, "show.tl:"); });
    });
    RunResult r = qv_run("--data " + qv_data_dir() + " --headless -nosound --timeline " + tl +
                             " --watch --keys " + d + "/keys.txt --dump " + dump,
                         false, err);
    editor.join();
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> got = frames_of(qv_slurp(dump));
    std::string log = qv_slurp(err);
    ASSERT_EQ(got.size(), 3u) << log;
    EXPECT_TRUE(got[1] == old_1s[0]);
    EXPECT_TRUE(got[2] == new_1s[0]) << "the changed show at the same time";
    // The zoom's record starts the show: everything is played again.
    EXPECT_NE(log.find("quorvane: reloaded at 1.000 s, replayed from 0.000 s in "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("quorvane: " + tl + ":8: "), std::string::npos) << log;
}

// Reloads in the running process at 44 s of the built-in show: the frames
// after each are those of a render of the new show, though only the part from
// the first difference (41.5 s) is played again; a picture that cannot be
// read leaves the show as it was.
TEST(Live, ReloadReplaysFromTheFirstDifference) {
    std::string d = temp_dir("partial");
    m_datadir = qv_data_dir();
    std::string base, error;
    ASSERT_TRUE(tl_print_builtin(base, error)) << error;
    const std::string record = "bgzoom 41.5 45.5 11 12 196 @bg_flow\n";
    ASSERT_NE(base.find(record), std::string::npos);
    fs::copy_file(qv_data_dir() + "/gfx/16.pcx", d + "/other.pcx");
    auto edited = [&](const std::string &with) {
        std::string text = base;
        return text.replace(text.find(record), record.size(), with);
    };
    struct Case {
        const char *what;
        std::string text;
        int64_t replayed_from; // grid frame, -1: the load fails
    } cases[] = {
        {"same show", base, 2640},
        {"a record's slot", edited("bgzoom 41.5 45.5 11 13 196 @bg_flow\n"), 2490},
        {"a picture a record uses from 41.5 s", "picture 12 other.pcx\n" + base, 2490},
        {"a picture that cannot be read", "picture 12 missing.pcx\n" + base, -1},
    };
    // The built-in show played to 44 s, every snapshot up to there taken.
    start_builtin();
    const int32_t at = show_time_at(2640, 60);
    for (int64_t k = 0; k < 2640; k++) seek_frame(show_time_at(k, 60), 0, false);
    seek_to(at);
    std::vector<std::string> frames_before = rendered("--start 44 --length 44.000001", d);
    ASSERT_EQ(frames_before.size(), 1u);
    std::string last = frames_before[0];
    std::vector<std::unique_ptr<TlTimeline>> keep;
    for (const Case &c : cases) {
        std::string file = d + "/show.tl";
        std::ofstream(file) << c.text;
        keep.push_back(std::make_unique<TlTimeline>());
        ASSERT_TRUE(tl_parse(c.text, file, *keep.back(), error)) << c.what << ": " << error;
        bool ok = reload_show(keep.back().get(), at, 60, error);
        ASSERT_EQ(ok, c.replayed_from >= 0) << c.what << ": " << error;
        if (!ok) {
            EXPECT_EQ(error, "Fatal Error: File not found:" + d + "/missing.pcx at :44.000000")
                << c.what;
            seek_to(at);
            seek_frame(at);
            EXPECT_TRUE(frame_bytes() == last) << c.what << ": the show as it was";
            continue;
        }
        EXPECT_EQ(2640 - seek_stats().replayed, c.replayed_from) << c.what;
        seek_frame(at);
        std::vector<std::string> want =
            rendered("--timeline " + file + " --start 44 --length 44.000001", d);
        ASSERT_EQ(want.size(), 1u) << c.what;
        EXPECT_TRUE(frame_bytes() == want[0]) << c.what;
        EXPECT_EQ(want[0] != last, c.replayed_from != 2640) << c.what << ": the change shows";
        last = want[0];
        // Back before the change, from a snapshot kept: the old show's frame there.
        seek_to(show_time_at(2400, 60));
        seek_frame(show_time_at(2400, 60));
        std::vector<std::string> at40 =
            rendered("--timeline " + file + " --start 40 --length 40.000001", d);
        ASSERT_EQ(at40.size(), 1u);
        EXPECT_TRUE(frame_bytes() == at40[0]) << c.what;
        seek_to(at);
    }
    seek_shutdown();
    FILE *null = fopen("/dev/null", "w");
    show_shutdown(0, 0, null);
    fclose(null);
}

static void fault_of_our_own(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {
    m_fatalerror("a fault of our own");
}

// Faults a reload can bring that only show when the new show draws, or in
// pictures the load check of the file never sees: each leaves the show that
// played before at the same show time, with the fatal line naming that time.
TEST(Live, ReloadFaultsPutTheShowBeforeBackAtTheSameTime) {
    std::string d = temp_dir("faults");
    m_datadir = qv_data_dir();
    std::string base, error;
    ASSERT_TRUE(tl_print_builtin(base, error)) << error;
    // A data folder whose picture of slot 11 (a 128 x 128 background) is 256 x 256.
    const std::string data = d + "/data", eleven = slot_catalogue[11].file;
    for (const char *sub : {"gfx", "sfx"}) {
        fs::create_directories(data + "/" + sub);
        for (const auto &e : fs::directory_iterator(qv_data_dir() + "/" + sub))
            if (std::string(sub) + "/" + e.path().filename().string() != eleven)
                fs::create_symlink(e.path(), data + "/" + sub + "/" + e.path().filename().string());
    }
    fs::copy_file(qv_data_dir() + "/" + slot_catalogue[73].file, data + "/" + eleven);
    struct Case {
        const char *what;
        std::string text;  // empty: the built-in show, on the data folder above
        int32_t fails_at;  // show time of the frame that fails; the reload is at 44 s
        std::string error; // what the reload or the frame that fails says
    } cases[] = {
        // Faults the checks cannot see (a fault of our own): the last layer's
        // record stops the show when it draws.
        {"a record that fails as the replay reaches it", base + "layer\nclear 0 60 199 none none\n",
         44000000, "Fatal Error: a fault of our own at :44.000000"},
        {"a record that fails after the reload", base + "layer\nclear 50 60 199 none none\n",
         50000000, "Fatal Error: a fault of our own at :50.000000"},
        // Faults the reload's check refuses before anything changes.
        {"a record whose effect cannot take its bitmaps", base + "layer\ndummy 0 60 196 none 188\n",
         44000000,
         "show.tl:276: dummy needs a bitmap A's width wide and at most A's height high "
         "(direct-colour when A is) in C; slot 188 is 160 x 128, palette"},
        {"a data-folder picture of the wrong size", "", 44000000,
         "bgzoom needs a 128 x 128 palette picture in B; slot 11 (" + data + "/" + eleven +
             ") is 256 x 256"},
    };
    start_builtin();
    const int32_t at = 44000000;
    seek_to(at);
    std::vector<std::unique_ptr<TlTimeline>> keep;
    for (const Case &c : cases) {
        const bool builtin = c.text.empty();
        keep.push_back(std::make_unique<TlTimeline>());
        if (!builtin) {
            ASSERT_TRUE(tl_parse(c.text, d + "/show.tl", *keep.back(), error)) << error;
            Stage &last = keep.back()->layers.back()[0];
            if (last.render == fx_clear.render) last.render = fault_of_our_own;
        }
        m_datadir = builtin ? data : qv_data_dir();
        bool ok = reload_show(builtin ? nullptr : keep.back().get(), at, 60, error);
        m_datadir = qv_data_dir();
        if (ok) {
            int32_t back_at = -1;
            EXPECT_FALSE(reload_draw(
                [&] { // as the live window draws a frame
                    seek_to(c.fails_at);
                    systemtime = c.fails_at;
                    seek_frame(c.fails_at);
                },
                60, back_at, error))
                << c.what;
            EXPECT_EQ(back_at, c.fails_at) << c.what;
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(reload_playing(), nullptr) << c.what << ": the built-in show plays again";
        std::string seconds = std::to_string(c.fails_at / 1000000);
        std::vector<std::string> want =
            rendered("--start " + seconds + " --length " + seconds + ".000001", d);
        ASSERT_EQ(want.size(), 1u);
        seek_to(c.fails_at);
        seek_frame(c.fails_at);
        EXPECT_TRUE(frame_bytes() == want[0]) << c.what << ": the built-in show's frame";
        seek_to(at);
    }
    seek_shutdown();
    FILE *null = fopen("/dev/null", "w");
    show_shutdown(0, 0, null);
    fclose(null);
}

// Under --watch the music the timeline names is watched too: a broken save
// keeps the old sound and shows the error until a good one is played.
TEST(Live, ReloadsTheMusicTheTimelineNames) {
    std::string d = temp_dir("music");
    auto save_song = [&](int rate, int channels) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *f = sf_open((d + "/song.wav.new").c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(f) << sf_strerror(nullptr);
        std::vector<short> pcm((size_t)(rate * channels), 1000);
        sf_writef_short(f, pcm.data(), rate);
        sf_close(f);
        fs::rename(d + "/song.wav.new", d + "/song.wav");
    };
    save_song(22050, 1);
    std::string tl = d + "/show.tl", err = d + "/err.txt";
    write_file(tl, "length 4\nmusic song.wav\nlayer\nclear 0 4 196 none none\n");
    std::ofstream(d + "/keys.txt") << "0 p\n5000000 esc\n";
    std::thread editor([&] {
        // The show is watching once it has drawn its first frame (paused there).
        wait_for([&] { return dumped_frames(d) >= 1; });
        write_file(d + "/song.wav", "not a sound at all");
        wait_for([&] { return log_has(err, "show.tl:2: music "); });
        save_song(44100, 2);
        wait_for([&] { return log_has(err, "reloaded at"); });
    });
    RunResult r = qv_run("--data " + qv_data_dir() + " --headless -nosound --timeline " + tl +
                             " --watch --keys " + d + "/keys.txt --dump " + d + "/live.raw",
                         false, err);
    editor.join();
    EXPECT_EQ(r.status, 0);
    std::string log = qv_slurp(err);
    size_t broken = log.find("quorvane: " + tl + ":2: music " + d +
                             "/song.wav: not a sound file that can be read");
    EXPECT_NE(broken, std::string::npos) << log;
    EXPECT_NE(log.find("quorvane: reloaded at", broken), std::string::npos) << log;
}

namespace {

// A raw frame picture of one colour (8 bits a channel).
std::string frame_picture(uint8_t r, uint8_t g, uint8_t b) {
    std::string raw((size_t)BORDER_BYTES, '\0');
    for (size_t i = 0; i < raw.size(); i += 4) {
        raw[i + 1] = (char)r;
        raw[i + 2] = (char)g;
        raw[i + 3] = (char)b;
    }
    return raw;
}

// The frame picture as the screen shows it around the frame: its top row.
bool screen_shows_frame(uint16_t want) {
    return std::all_of(g_screen + 20 * SCREEN_W, g_screen + 21 * SCREEN_W,
                       [&](uint16_t p) { return p == want; });
}

} // namespace

// The frame picture the timeline names is watched: a save shows the new
// picture around the frame shown, and a broken save keeps it and reports the
// error. The run is in this process, so its screen can be looked at after.
TEST(Live, ReloadsTheFramePicture) {
    std::string d = temp_dir("frame");
    write_file(d + "/border.raw", frame_picture(255, 0, 0));
    std::string tl_path = d + "/show.tl", err = d + "/err.txt";
    write_file(tl_path, "length 4\nframe border.raw\nlayer\nclear 0 4 196 none none\n");
    std::ofstream(d + "/keys.txt") << "0 p\n5000000 esc\n";
    ShowOptions o;
    o.headless = true;
    o.sound = false;
    o.data_dir = qv_data_dir();
    o.watch = true;
    o.keys_file = d + "/keys.txt";
    o.dump_file = d + "/live.raw";
    o.timeline_file = tl_path;
    m_datadir = o.data_dir;
    TlTimeline tl;
    std::string error;
    ASSERT_TRUE(tl_load(tl_path, tl, error)) << error;
    tl_install(tl);
    o.timeline = &tl;

    std::thread editor([&] {
        wait_for([&] { return dumped_frames(d) >= 1; });
        write_file(d + "/border.raw", frame_picture(0, 0, 255));
        wait_for([&] { return log_has(err, "reloaded at"); });
        write_file(d + "/border.raw", "short");
        wait_for([&] { return log_has(err, "show.tl:2: frame picture "); });
    });
    // Its messages go to a file the editor reads, its report nowhere.
    fflush(stdout);
    fflush(stderr);
    int saved_out = dup(1), saved_err = dup(2);
    int to_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int to_null = open("/dev/null", O_WRONLY);
    dup2(to_err, 2);
    dup2(to_null, 1);
    close(to_err);
    close(to_null);
    int status = play_main(o);
    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    editor.join();
    g_framefile.clear();
    timeline_builtin();

    EXPECT_EQ(status, 0);
    std::string log = qv_slurp(err);
    size_t reloaded = log.find("quorvane: reloaded at");
    EXPECT_NE(reloaded, std::string::npos) << log;
    EXPECT_NE(
        log.find("quorvane: " + tl_path + ":2: frame picture " + d + "/border.raw: ", reloaded),
        std::string::npos)
        << log;
    EXPECT_TRUE(screen_shows_frame(0x001f)) << "the saved picture, kept over the broken one";
}

// The data folder's own frame picture, read again: one that cannot be used
// leaves the picture shown as it was.
TEST(Live, ABrokenFramePictureKeepsTheOldOne) {
    std::string d = temp_dir("frame_data");
    fs::create_directories(d + "/gfx");
    const std::string file = d + "/gfx/border.chk";
    write_file(file, frame_picture(0, 255, 0));
    m_datadir = d;
    g_framefile.clear();
    g_mode = G_OFFLINE;
    with_borders = 1;
    borderflag = 0;
    g_init();
    std::vector<uint8_t> frame(FRAME_BYTES);
    g_update(frame.data());
    EXPECT_TRUE(screen_shows_frame(0x07e0));
    struct Case {
        const char *what;
        std::string text; // empty: no file
        std::string error;
    } cases[] = {
        {"too short", "short", "Frame picture too short (5 of 256000 bytes):" + file},
        {"missing", "", "cannot read the frame picture " + file + ": No such file or directory"},
    };
    for (const Case &c : cases) {
        fs::remove(file);
        if (!c.text.empty()) write_file(file, c.text);
        std::string error;
        EXPECT_FALSE(g_reload_frame(error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        g_update(frame.data());
        EXPECT_TRUE(screen_shows_frame(0x07e0)) << c.what;
    }
    write_file(file, frame_picture(255, 0, 0));
    std::string error;
    EXPECT_TRUE(g_reload_frame(error)) << error;
    g_update(frame.data());
    EXPECT_TRUE(screen_shows_frame(0xf800));
    g_shutdown();
}

// A save made while the program was starting, before the watch began, counts
// as a change as soon as the watch starts; a file saved before that does not.
TEST(Live, WatchNoticesASaveMadeBeforeItStarted) {
    std::string d = temp_dir("since");
    write_file(d + "/old.txt", "a");
    write_file(d + "/saved.txt", "a");
    // The file clock moves in ticks: "before" must be a tick earlier.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int64_t first_read = watch_clock();
    auto changed = [&](const std::vector<std::string> &files) {
        watch_start(files, {}, first_read);
        std::this_thread::sleep_for(std::chrono::milliseconds(WATCH_SETTLE_MS + 20));
        bool seen = watch_changed();
        watch_stop();
        return seen;
    };
    EXPECT_FALSE(changed({d + "/old.txt"}));
    write_file(d + "/saved.txt", "b");
    EXPECT_TRUE(changed({d + "/saved.txt"}));
    EXPECT_TRUE(changed({d + "/old.txt", d + "/saved.txt"}));
}

// Plain playback draws at clock times, off the grid. The grid replay that
// follows it between frames leaves those frames as a --times render draws
// them, and keeps the snapshots so near that a reload after seconds of
// playing replays at most one interval.
TEST(Live, PlainPlaybackKeepsTheSnapshotsNearTheTimeShown) {
    std::string d = temp_dir("fill");
    std::vector<int32_t> times;
    for (int32_t t = 7; t < 3000000; t += 20833) times.push_back(t);
    {
        std::ofstream f(d + "/times.txt");
        for (int32_t t : times) f << t << "\n";
    }
    std::vector<std::string> want = rendered("--times " + d + "/times.txt", d);
    ASSERT_EQ(want.size(), times.size());
    std::vector<std::string> at_3s = rendered("--start 3 --length 3.000001", d);
    ASSERT_EQ(at_3s.size(), 1u);

    start_builtin();
    size_t differ = 0;
    for (size_t i = 0; i < times.size(); i++) {
        seek_frame(times[i], 0, false);
        differ += frame_bytes() != want[i];
        seek_fill(times[i], 4);
    }
    EXPECT_EQ(differ, 0u) << "frames drawn between slices of the replay";
    std::string error;
    ASSERT_TRUE(reload_show(nullptr, 3000000, 60, error)) << error;
    EXPECT_LE(seek_stats().replayed, SEEK_INTERVAL_FRAMES);
    seek_frame(3000000);
    EXPECT_TRUE(frame_bytes() == at_3s[0]);
    seek_shutdown();
    FILE *null = fopen("/dev/null", "w");
    show_shutdown(0, 0, null);
    fclose(null);
}

// The sanitizer build measures its own allocator, not ours.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

// Pictures written to, far larger than the snapshots' bound: the live show,
// seeking forwards and back, holds at most the bound and a small margin
// more than a render (no copy of a large bitmap is kept in memory: those
// that must stay, the state at show time 0 and the pictures as read, go to
// a temporary file), and its frames are those of a render at the same times.
// Pictures of one colour pack to almost nothing; pictures of noise pack to
// their own size. The live show watches its files, as when writing a show,
// so it also keeps the pictures as read.
TEST(Live, LargeTargetsKeepTheSnapshotBound) {
    for (bool noise : {false, true}) {
        SCOPED_TRACE(noise ? "noise" : "one colour");
        std::string d = temp_dir(noise ? "large_noise" : "large");
        // 5120 x 5120 PCX pictures (25 MB bitmaps each): a header, the rows
        // (none: one colour; else bytes below 0xc0, which stand for
        // themselves), a palette.
        std::string pcx(128, '\0');
        const uint8_t head[] = {10, 5, 1, 8, 0, 0, 0, 0, 0xff, 0x13, 0xff, 0x13};
        std::copy(head, head + sizeof head, pcx.begin());
        pcx[65] = 1;
        pcx[66] = 0;
        pcx[67] = 0x14;
        pcx[68] = 1;
        uint32_t seed = 12345;
        if (noise)
            for (size_t i = 0; i < 5120u * 5120u; i++) {
                seed = seed * 1664525u + 1013904223u;
                pcx += (char)((seed >> 24) % 0xc0);
            }
        pcx += '\x0c';
        for (int i = 0; i < 768; i++) pcx += (char)(i / 3);
        std::string tl = "length 30\nframe none\n";
        for (int n : {170, 171, 172}) {
            std::ofstream(d + "/big" + std::to_string(n) + ".pcx", std::ios::binary) << pcx;
            tl += "picture " + std::to_string(n) + " big" + std::to_string(n) + ".pcx\n";
        }
        // Each target changes every frame (copyadd adds onto it); the frame shows one.
        tl += "layer\ncopyadd 0 30 1 none 170\nlayer\ncopyadd 0 30 2 none 171\n"
              "layer\ncopyadd 0 30 3 none 172\nlayer\ncopycon 0 30 171 none 196\n";
        std::ofstream(d + "/big.tl") << tl;
        // Ahead 10 s twice, back to 0, then steps back and forth across snapshots.
        std::ofstream(d + "/keys.txt") << "0 pagedown\n100000 pagedown\n200000 home\n300000 right\n"
                                          "400000 left\n500000 pagedown\n600000 left\n700000 esc\n";
        const std::string common = "--data " + qv_data_dir() + " --timeline " + d + "/big.tl";
        long live =
            peak_of(common + " --headless -nosound --watch --keys " + d + "/keys.txt --dump " + d +
                    "/live.raw --record-times " + d + "/times.txt");
        // The render of the same times, a run for each stretch that goes forward.
        std::vector<int32_t> times = times_of(d + "/times.txt");
        std::vector<std::string> got = frames_of(qv_slurp(d + "/live.raw")), want;
        long render = 0;
        for (size_t i = 0, j; i < times.size(); i = j) {
            std::ofstream f(d + "/run.txt");
            for (j = i; j < times.size() && (j == i || times[j] >= times[j - 1]); j++)
                f << times[j] << "\n";
            f.close();
            render = std::max(render, peak_of(common + " --render --times " + d +
                                              "/run.txt --dump " + d + "/render.raw"));
            for (std::string &frame : frames_of(qv_slurp(d + "/render.raw")))
                want.push_back(std::move(frame));
        }
        ASSERT_GT(live, 0);
        ASSERT_GT(render, 0);
        // The sanitizer's allocator keeps freed blocks in quarantine, so its peak says
        // nothing of what the snapshots hold; its frames still have to match.
        if (!sanitized) {
            EXPECT_LE(live - render, (long)SEEK_BUDGET_BYTES + (12l << 20))
                << "live " << (live >> 20) << " MB, render " << (render >> 20) << " MB";
        }
        ASSERT_EQ(got.size(), times.size());
        ASSERT_EQ(want.size(), times.size());
        EXPECT_TRUE(std::find(times.begin(), times.end(), 0) != times.end()) << "went home";
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); i++) differ += got[i] != want[i];
        EXPECT_EQ(differ, 0u) << "of " << got.size();
    }
}

// The panel and the error line go to the window's copy only: g_screen, which
// every capture reads, holds the frame alone.
TEST(Live, OverlayNeverReachesTheScreenCapturesRead) {
    g_mode = G_HEADLESS;
    g_scale = 1;
    m_datadir = qv_data_dir();
    g_init();
    std::vector<uint8_t> frame(FRAME_BYTES);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = (uint8_t)(i * 7 % 64);
    g_update(frame.data());
    std::vector<uint16_t> plain(g_screen, g_screen + SCREEN_W * SCREEN_H);
    static OverlayInfo info;
    info.panel = true;
    info.t = 12345678;
    info.length_us = 185000000;
    info.layers = {{"bgzoom", 109, 128, 196, 0.5f, false, false, false}};
    info.error = "show.tl:3: unknown effect \"zom\"";
    g_overlay = [](uint16_t *screen) { ov_draw(screen, info); };
    g_update(frame.data());
    g_overlay = nullptr;
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), g_screen));
    SDL_Surface *s = SDL_GetVideoSurface();
    ASSERT_TRUE(s);
    // The window shows the error band's red at the bottom left and the panel's dimming.
    auto window_rgb = [&](int x, int y) {
        const uint8_t *p = (const uint8_t *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
        Uint32 v = 0;
        memcpy(&v, p, s->format->BytesPerPixel);
        Uint8 r, g, b;
        SDL_GetRGB(v, s->format, &r, &g, &b);
        return std::array<int, 3>{r, g, b};
    };
    auto screen_rgb = [&](int x, int y) {
        uint16_t c = g_screen[y * SCREEN_W + x];
        return std::array<int, 3>{(c >> 11) << 3 | (c >> 13), ((c >> 5) & 63) << 2 | ((c >> 9) & 3),
                                  (c & 31) << 3 | ((c >> 2) & 7)};
    };
    EXPECT_EQ(window_rgb(0, SCREEN_H - 1), (std::array<int, 3>{123, 0, 0}));
    EXPECT_NE(window_rgb(300, 52), screen_rgb(300, 52));
    g_shutdown();
}
