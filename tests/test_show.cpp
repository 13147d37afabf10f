// test_show.cpp: the program end to end: command line, fatal errors, whole-show renders.
#include "qv_test.h"
#include "qv_run.h"

#include <cstdio>
#include <regex>

TEST(Program, FatalErrorLineAndExitStatus) {
    RunResult r = qv_run("--render --data /nonexistent");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Fatal Error: File not found:/nonexistent/gfx/border.chk at :0.000000\n");
}

// Each command line here is malformed in its own way: an unknown option, --fps with no value, a
// zero rate, a rate with trailing letters, --times as given, and --data with no directory. Each
// must exit with status 2 and write to the error file a message that starts with the program's
// name and includes the usage text.
TEST(Program, BadCommandLinesGiveUsageAndStatus2) {
    std::string err = testing::TempDir() + "qv_usage.txt";
    for (const char *args :
         {"--bogus", "--fps", "--fps 0", "--fps 12x", "--times t.txt", "--data"}) {
        RunResult r = qv_run(args, false, err);
        EXPECT_EQ(r.status, 2) << args;
        std::string text = qv_slurp(err);
        EXPECT_NE(text.find("usage: quorvane"), std::string::npos) << args;
        // rfind with position 0 only matches at the very start, so this checks that the text
        // begins with "quorvane: ".
        EXPECT_EQ(text.rfind("quorvane: ", 0), 0u) << text;
    }
    // --help is not an error: it prints the usage to standard output and exits with status 0.
    RunResult help = qv_run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: quorvane", 0), 0u);
}

TEST(Program, BadTimesFileNamesTheLine) {
    std::string times = testing::TempDir() + "qv_bad_times.txt";
    std::string err = testing::TempDir() + "qv_bad_times.err";
    FILE *f = fopen(times.c_str(), "w");
    fputs("0\n100\n50\n", f);
    fclose(f);
    RunResult r = qv_run("--render --data " + qv_data_dir() + " --times " + times, false, err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(qv_slurp(err),
              "quorvane: " + times + ":3: show time 50 is earlier than the line before (100)\n");
}

// The whole built-in show, offline at 60 frames a second: it completes, the
// report counts every frame, and a second run gives the identical frames.
TEST(Show, WholeShowRendersDeterministically) {
    std::string err = testing::TempDir() + "qv_show.err";
    std::string base = "--render --data " + qv_data_dir() + " --dump -";
    RunResult a = qv_run(base, true, err);
    ASSERT_EQ(a.status, 0) << qv_slurp(err);
    // 11100 frames is 185 s at 60 frames a second, and each dumped frame is 160 × 128 × 4 = 81920
    // bytes.
    EXPECT_EQ(a.bytes, 11100ull * 81920);
    std::string report = qv_slurp(err);
    EXPECT_TRUE(
        std::regex_search(report, std::regex("^11100 Frames rendered in [0-9.]+ secs\\.\n"
                                             "[0-9.]+ FPS\nTiming results \\(average\\):\n")))
        << report;
    // The second run does not capture the error file; only its frames are compared, by hash, with
    // the first run's.
    RunResult b = qv_run(base, true);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(a.hash, b.hash);
}

TEST(Show, FixedRateAndEquivalentTimesFileAgree) {
    std::string times = testing::TempDir() + "qv_times_7fps.txt";
    FILE *f = fopen(times.c_str(), "w");
    for (int64_t k = 0;; k++) {
        // Each time is k/7 s in whole microseconds, rounded down: k = 1 gives 142857. The hashes
        // below match only if --fps 7 draws at these very times.
        int64_t t = k * 1000000 / 7;
        fprintf(f, "%lld\n", (long long)t);
        // k = 1295 gives exactly 185000000. It is written and ends the loop, so 1295 lines are
        // rendered, the same count as 185 s × 7.
        if (t >= 185000000) break; // lines at or past the end are not rendered
    }
    fclose(f);
    std::string base = "--render --data " + qv_data_dir() + " --dump - ";
    RunResult a = qv_run(base + "--fps 7", true);
    RunResult b = qv_run(base + "--times " + times, true);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.bytes, 1295ull * 81920);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.hash, b.hash);
}

// The report of a render that starts later (a --screenshot alone) is of the
// frames rendered: the part run unseen before them is not in it.
TEST(Program, ReportCountsOnlyTheFramesRendered) {
    std::string dir = testing::TempDir();
    std::string tl = dir + "qv_report.tl";
    if (FILE *f = fopen(tl.c_str(), "w")) {
        // The 2 s timeline runs bgzoom from 0 to 1 s and twirl from 1 to 2 s on one layer. A
        // screenshot at 1.5 s renders one frame, so bgzoom's time before it is not reported as
        // run.
        fputs("length 2\nlayer\nbgzoom 0 1 1 2 196 zoom_a_start=2 zoom_a_end=2 zoom_b_start=2 "
              "zoom_b_end=2 wobble=0 bright_start=1 bright_end=1\ntwirl 1 2 73 none 196\n",
              f);
        fclose(f);
    }
    RunResult r = qv_run("--render --data " + qv_data_dir() + " --timeline " + tl +
                         " --screenshot 1.5 " + dir + "qv_report.png");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("1 Frames rendered in ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nBackground zoom not run\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\nTwirl [0-9.]+ms\n"))) << r.out;
}
