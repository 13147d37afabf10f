// test_core.cpp: scheduler rules, the built-in timeline, timing report, frame times.
#include "qv_test.h"

#include "engine/b_timing.h"
#include "fx3d/plane3d.h"
#include "mix/copy.h"
#include "warp/bgzoom.h"
#include "engine/show.h"
#include "engine/timeline.h"
#include "fx3d/fx3d.h"
#include "mix/mix.h"
#include "warp/warp.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// A fake effect that logs every call as "<op><record id>@<time>".
std::vector<std::string> calls;

void *log_init(void *params, Bitmap *, Bitmap *, int32_t) {
    calls.push_back("i" + std::to_string((intptr_t)params));
    return params;
}
void log_render(void *handle, Bitmap *, Bitmap *, Bitmap *, int32_t elapsed, int32_t) {
    calls.push_back("r" + std::to_string((intptr_t)handle) + "@" + std::to_string(elapsed));
}
void log_done(void *handle) {
    calls.push_back("d" + std::to_string((intptr_t)handle));
}

Stage rec(intptr_t id, int32_t start, int32_t end) {
    return Stage{0, start, end, log_init, log_render, log_done, -1, -1, -1, (void *)id, nullptr};
}
const Stage marker{-1, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr};

std::vector<std::string> run(std::vector<Stage> layer, std::initializer_list<int32_t> times) {
    layer.push_back(marker);
    Stage *layers[1] = {layer.data()};
    timeline_install(layers, 1, SHOW_LENGTH_US);
    calls.clear();
    for (int32_t t : times) show_schedule(t);
    return calls;
}

using V = std::vector<std::string>;

} // namespace

// Frame 0 initialises record 1 even though it starts at 50. Frame 49 adds nothing. Frame 50 draws
// it with elapsed 50 - 50 = 0.
TEST(Scheduler, FirstRecordInitialisedOnFirstFrameButDrawnFromItsStart) {
    EXPECT_EQ(run({rec(1, 50, 80)}, {0, 49, 50}), (V{"i1", "r1@0"}));
}

// Frame 30 ends record 1 (d1) and initialises record 2 at once. Frame 35 draws nothing because it
// is before 40. Frame 40 draws r2@0.
TEST(Scheduler, GapKeepsNextRecordCurrentAndInitialisedButUndrawn) {
    // Record 1 ends at 30; record 2 starts at 40.
    EXPECT_EQ(run({rec(1, 0, 30), rec(2, 40, 60)}, {0, 30, 35, 40}),
              (V{"i1", "r1@0", "d1", "i2", "r2@0"}));
}

// At t = 5, record 1's end and record 2's start coincide, so done, init and the first draw at
// elapsed 0 all happen in that one frame.
TEST(Scheduler, BackToBackRecordsSwitchInOneFrame) {
    EXPECT_EQ(run({rec(1, 0, 5), rec(2, 5, 10)}, {4, 5}), (V{"i1", "r1@4", "d1", "i2", "r2@0"}));
}

// The elapsed times are each frame's time minus the record's start: 50 - 10 = 40, 51 - 12 = 39 and
// 52 - 14 = 38.
TEST(Scheduler, TimeJumpFinishesOneRecordPerFrame) {
    // t jumps past two short records: each is current, initialised and drawn
    // once, with an elapsed time beyond its duration, then finished next frame.
    EXPECT_EQ(
        run({rec(1, 0, 10), rec(2, 10, 12), rec(3, 12, 14), rec(4, 14, 100)}, {0, 50, 51, 52}),
        (V{"i1", "r1@0", "d1", "i2", "r2@40", "d2", "i3", "r3@39", "d3", "i4", "r4@38"}));
}

// The lambda has no captures so it converts to the init function-pointer type, which is why its
// counter is static and reset here. Frames 0 and 1 draw with a null handle, logged as r0. Frame
// 2's third try returns 7. Frames 20 and 30 log nothing once the only record is done.
TEST(Scheduler, NullInitIsRetriedAndExhaustedLayerIdles) {
    static int tries;
    tries = 0;
    auto lazy = [](void *, Bitmap *, Bitmap *, int32_t) -> void * {
        return ++tries < 3 ? nullptr : (void *)7;
    };
    Stage s = rec(7, 0, 10);
    s.init = lazy;
    run({s}, {0, 1, 2, 10, 20, 30});
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(calls, (V{"r0@0", "r0@1", "r7@2", "d7"}));
}

// Across the 11 built-in layers, every record has init_us 0, a non-empty span and no overlap with
// the one before. Each layer ends with an init_us -1 terminator, and the counts sum to 200.
TEST(Timeline, BuiltinMatchesTheShowTables) {
    const int expected[BUILTIN_LAYERS] = {79, 46, 17, 7, 3, 1, 1, 1, 37, 5, 3};
    int total = 0;
    for (int l = 0; l < BUILTIN_LAYERS; l++) {
        EXPECT_EQ(timeline_builtin_count(l), expected[l]) << "layer " << l;
        const Stage *s = timeline_builtin_layer(l);
        for (int i = 0; i < expected[l]; i++) {
            EXPECT_EQ(s[i].init_us, 0);
            EXPECT_LT(s[i].start_us, s[i].end_us);
            if (i > 0) {
                EXPECT_GE(s[i].start_us, s[i - 1].end_us) << "layer " << l << " #" << i;
            }
            // Every start falls on a whole millisecond.
            EXPECT_EQ(s[i].start_us % 1000, 0);
        }
        EXPECT_EQ(s[expected[l]].init_us, -1);
        total += expected[l];
    }
    EXPECT_EQ(total, 200);

    // Spot checks across the tables.
    const Stage *l0 = timeline_builtin_layer(0);
    EXPECT_EQ(l0[78].start_us, 179500000);
    EXPECT_EQ(l0[78].slot_b, 109);
    EXPECT_EQ(l0[0].render, fx_bgzoom_render);
    EXPECT_EQ(((BgZoomParams *)l0[43].params)->bright_end, 0.45f);
    const Stage *l1 = timeline_builtin_layer(1);
    EXPECT_EQ(l1[1].end_us, 4994000);
    EXPECT_EQ(l1[16].init, fx_clear_init);
    EXPECT_EQ(((Plane3dParams *)l1[39].params)->pos_z, -12408.0f);
    const Stage *l8 = timeline_builtin_layer(8);
    EXPECT_EQ(l8[36].end_us, 1999000000);
    EXPECT_EQ(l8[0].params, l8[2].params); // records share their blocks
    EXPECT_EQ(((CopyParams *)l8[34].params)->src_move_y, 777.6f);
    const Stage *l10 = timeline_builtin_layer(10);
    EXPECT_EQ(((CopyParams *)l10[1].params)->mix_base, 0.3f);
    EXPECT_EQ(timeline_builtin_layer(4)[2].slot_c, 196);
}

// Row 0 averages 1000000 us / 400 = 2500 us, printed as "Refresh 2.500000ms". The header and that
// row are exactly 45 characters. Rows with a count of 0 print "not run", and the whole report is 8
// lines.
TEST(Timing, ReportRowsAverageAndRowsThatNeverRanSaySo) {
    b_reset();
    timing_table[0].total_us = 1000000;
    timing_table[0].count = 400;
    b_stop(B_KEY(fx_paladjust_render)); // not in the table: no row changes
    char *buf = nullptr;
    size_t len = 0;
    // open_memstream collects the report in a malloc'd buffer, which stays readable after fclose
    // and is freed below.
    FILE *f = open_memstream(&buf, &len);
    b_result(f);
    fclose(f);
    std::string out(buf, len);
    free(buf);
    EXPECT_EQ(out.substr(0, 45), "Timing results (average):\nRefresh 2.500000ms\n");
    EXPECT_NE(out.find("\nBackground zoom not run\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n3D plane not run\n"), std::string::npos);
    int lines = 0;
    for (char c : out) lines += c == '\n';
    EXPECT_EQ(lines, 8);
    for (int i = 1; i < TIMING_ROWS; i++) EXPECT_EQ(timing_table[i].count, 0);
    // Clears the table again so later tests start from zero counts.
    b_reset();
}

// show_time_at truncates frame * 1000000 / fps. For example, 1/60 s is 16666.67 and yields 16666,
// 11100 frames at 60 yield 185000000, and 2 frames at 3 fps yield 666666.
TEST(FrameTimes, FixedRateTruncatesAndTimesFilesAreChecked) {
    EXPECT_EQ(show_time_at(0, 60), 0);
    EXPECT_EQ(show_time_at(1, 60), 16666);
    EXPECT_EQ(show_time_at(11100, 60), 185000000);
    EXPECT_EQ(show_time_at(2, 3), 666666);

    struct Case {
        const char *text;
        const char *error; // substring of the message, null = accepted
    } cases[] = {
        {"0\n5\n5\n1000000\n", nullptr},
        {"0\r\n10\r\n", nullptr},
        {"0\n12x\n", ":2: show time in microseconds"},
        {"0\n-5\n", ":2: show time in microseconds"},
        {"10\n9\n", ":2: show time 9 is earlier than the line before (10)"},
        {"\n", ":1: show time in microseconds"},
        {"2147483648\n", ":1: show time in microseconds"},
    };
    // One temporary file is rewritten for each case.
    std::string path = testing::TempDir() + "qv_times.txt";
    for (const Case &c : cases) {
        FILE *f = fopen(path.c_str(), "w");
        fputs(c.text, f);
        fclose(f);
        std::vector<int32_t> times;
        std::string error;
        bool ok = show_read_times(path, times, error);
        if (!c.error) {
            EXPECT_TRUE(ok) << c.text << error;
        } else {
            EXPECT_FALSE(ok) << c.text;
            // The message names the file path followed by ":<line>:", so the check looks for the
            // path and the expected suffix together.
            EXPECT_NE(error.find(path + c.error), std::string::npos) << error;
        }
    }
    std::vector<int32_t> times;
    std::string error;
    // A file that cannot be opened is rejected; its message is not checked.
    EXPECT_FALSE(show_read_times(path + ".missing", times, error));
}
