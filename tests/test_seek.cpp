// test_seek.cpp: exact seeking on the built-in show: seeks forwards and
// backwards give the very frames of an uninterrupted render, hidden layers
// still advance, the snapshots stay within their memory bound, and a render
// from --start equals the same frames of a full render.
#include "qv_run.h"
#include "qv_test.h"

#include "core/seek.h"
#include "core/show.h"
#include "core/timeline.h"
#include "platform/g_screen.h"

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr size_t FRAME_BYTES = 160 * 128 * 4;

uint64_t fnv(const uint8_t *p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

uint64_t frame_hash() {
    return fnv(textures[SLOT_FRAME_BUFFER]->pixels, FRAME_BYTES);
}

// The hash of every frame the program dumps for `args`.
std::vector<uint64_t> program_frames(const std::string &args) {
    std::string cmd = std::string(QV_BINARY_DIR) + "/quorvane --render --data " + qv_data_dir() +
                      " " + args + " --dump - 2>/dev/null";
    std::vector<uint64_t> hashes;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return hashes;
    std::vector<uint8_t> frame(FRAME_BYTES);
    while (fread(frame.data(), 1, FRAME_BYTES, p) == FRAME_BYTES)
        hashes.push_back(fnv(frame.data(), FRAME_BYTES));
    pclose(p);
    return hashes;
}

// The built-in show started in this process, offline.
struct BuiltinShow {
    BuiltinShow() {
        timeline_builtin();
        ShowOptions o;
        o.render = true;
        o.data_dir = qv_data_dir();
        show_startup(o);
        seek_init(60);
    }
    ~BuiltinShow() {
        seek_shutdown();
        FILE *null = fopen("/dev/null", "w");
        show_shutdown(0, 0, null);
        fclose(null);
    }
    // The frame at t, drawn after a seek from wherever the show is.
    uint64_t frame_at(int32_t t, uint64_t hidden = 0) {
        seek_to(t);
        seek_frame(t, hidden);
        return frame_hash();
    }
};

} // namespace

TEST(Seek, SeeksBothWaysGiveTheFramesOfAnUninterruptedRender) {
    std::vector<uint64_t> full = program_frames("");
    ASSERT_EQ(full.size(), 11100u);
    BuiltinShow show;
    // Forward and back across record ends, the 3D plane, the swarms and the
    // last frame; two frames in a row; then random ones.
    std::vector<int64_t> frames = {9030, 180, 8400, 8401, 5400, 0, 11099, 3615, 3594, 9000, 8999};
    std::mt19937 rng(14);
    for (int i = 0; i < 12; i++) frames.push_back((int64_t)(rng() % 11100));
    for (int64_t k : frames)
        EXPECT_EQ(show.frame_at(show_time_at(k, 60), 0), full[(size_t)k]) << "frame " << k;

    // Every part of the show has been passed: a seek is one restore and less
    // than an interval of replay, and the snapshots keep within their bound.
    show.frame_at(show_time_at(11099, 60));
    SeekStats s = seek_stats();
    EXPECT_LE(s.bytes, SEEK_BUDGET_BYTES);
    EXPECT_GT(s.snapshots, 100);
    for (int64_t k : {11000, 40, 7777}) {
        EXPECT_EQ(show.frame_at(show_time_at(k, 60)), full[(size_t)k]);
        EXPECT_LT(seek_stats().replayed, seek_stats().interval) << "frame " << k;
    }

    // A frame shown with hidden layers differs on screen, but the show goes
    // on as if none were hidden.
    show.frame_at(show_time_at(9100, 60));
    uint64_t shown = fnv((const uint8_t *)g_screen, sizeof g_screen);
    EXPECT_EQ(show.frame_at(show_time_at(9100, 60), 1 | 1 << 2), full[9100]);
    EXPECT_NE(fnv((const uint8_t *)g_screen, sizeof g_screen), shown);
    seek_frame(show_time_at(9101, 60));
    EXPECT_EQ(frame_hash(), full[9101]);
    seek_frame(show_time_at(9102, 60));
    EXPECT_EQ(frame_hash(), full[9102]);
}

// Off the grid: the frame at t follows every grid frame before t, as a
// --times render that starts late draws it.
TEST(Seek, OffGridTimesMatchALateTimesRender) {
    std::string times = testing::TempDir() + "qv_seek_times.txt";
    const int32_t at[] = {40016668, 100500007, 160000001};
    FILE *f = fopen(times.c_str(), "w");
    for (int32_t t : at) fprintf(f, "%d\n", t);
    fclose(f);
    // A list is played in order: each later time goes on from the one before.
    std::vector<uint64_t> first = program_frames("--times " + times);
    ASSERT_EQ(first.size(), 3u);
    BuiltinShow show;
    EXPECT_EQ(show.frame_at(at[0]), first[0]);
    seek_to(at[0] - 1); // back, then the same time again
    EXPECT_EQ(show.frame_at(at[0]), first[0]);
}

// A render from --start (and to --length) is the same frames as a full
// render; --every writes every Nth of them.
TEST(Seek, RenderFromStartEqualsAFullRender) {
    std::vector<uint64_t> full = program_frames("--length 3");
    ASSERT_EQ(full.size(), 180u);
    struct Case {
        const char *args;
        int64_t first, step, count;
    } cases[] = {
        {"--start 1 --length 2", 60, 1, 60},
        {"--start 0.51 --length 3", 31, 1, 149},
        {"--start 1 --length 3 --every 30", 60, 30, 4},
    };
    for (const Case &c : cases) {
        std::vector<uint64_t> part = program_frames(c.args);
        ASSERT_EQ((int64_t)part.size(), c.count) << c.args;
        for (int64_t i = 0; i < c.count; i++)
            EXPECT_EQ(part[(size_t)i], full[(size_t)(c.first + i * c.step)]) << c.args << " " << i;
    }
}

TEST(Seek, ScreenshotPastTheEndIsAnError) {
    std::string err = testing::TempDir() + "qv_seek_shot.err";
    std::string png = testing::TempDir() + "qv_seek_shot.png";
    RunResult r =
        qv_run("--data " + qv_data_dir() + " --length 2 --screenshot 2 " + png, false, err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(qv_slurp(err), "quorvane: show time 2.000000 s for the screenshot is past the end of "
                             "the show (2.000000 s)\n");
    r = qv_run("--data " + qv_data_dir() + " --length 2 --screenshot 1.999 " + png, false, err);
    EXPECT_EQ(r.status, 0);
}
