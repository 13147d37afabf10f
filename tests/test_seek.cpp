// test_seek.cpp: exact seeking on the built-in show: seeks forwards and
// backwards give the very frames of an uninterrupted render, hidden layers
// still advance (a soloed layer shows the work bitmap it draws into), the
// panel names each current record's line, the snapshots stay within their
// memory bound, and a render
// from --start equals the same frames of a full render; the browser build's
// snapshot packer gives back what it packed, and large bitmaps kept in the
// temporary file come back byte for byte.
#include "qv_run.h"
#include "qv_test.h"

#include "frontend/pack.h"
#include "frontend/overlay.h"
#include "frontend/seek.h"
#include "frontend/spill.h"
#include "frontend/tl_file.h"
#include "frontend/transport.h"
#include "engine/show.h"
#include "engine/timeline.h"
#include "platform/g_screen.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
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
    // Back to show time 0's snapshot before and after it is packed; forward
    // and back across record ends, the 3D plane, the swarms and the last
    // frame; two frames in a row; then random ones.
    std::vector<int64_t> frames = {5,    12, 2,     9030, 180,  8400, 8401,
                                   5400, 0,  11099, 3615, 3594, 9000, 8999};
    std::mt19937 rng(14);
    for (int i = 0; i < 12; i++) frames.push_back((int64_t)(rng() % 11100));
    for (int64_t k : frames)
        EXPECT_EQ(show.frame_at(show_time_at(k, 60), 0), full[(size_t)k]) << "frame " << k;

    // Every part of the show has been passed by a seek: a seek is one restore
    // and less than the seeks' snapshot spacing of replay, and the snapshots
    // keep within their bound.
    show.frame_at(show_time_at(11099, 60));
    SeekStats s = seek_stats();
    EXPECT_LE(s.bytes, SEEK_BUDGET_BYTES);
    const int64_t sparse = s.interval * SEEK_SPARSE_INTERVALS;
    EXPECT_GE(s.snapshots, 11100 / sparse);
    for (int64_t k : {11000, 40, 7777}) {
        EXPECT_EQ(show.frame_at(show_time_at(k, 60)), full[(size_t)k]);
        EXPECT_LT(seek_stats().replayed, sparse) << "frame " << k;
    }
    // The frame before a seek's target has its snapshot: a step back is
    // less than an interval of replay.
    EXPECT_EQ(show.frame_at(show_time_at(7776, 60)), full[7776]);
    EXPECT_LT(seek_stats().replayed, s.interval);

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

// Soloed, a layer that draws into a work bitmap shows that bitmap: the warp
// of layer 2 at 7 s draws into 197, which a timeline with one more layer
// copying 197 into the frame buffer shows as its frame.
TEST(Seek, ASoloedLayerShowsTheWorkBitmapItDrawsInto) {
    std::string text, error;
    ASSERT_TRUE(tl_print_builtin(text, error)) << error;
    const std::string tl = testing::TempDir() + "qv_seek_solo.tl";
    const std::string dump = testing::TempDir() + "qv_seek_solo.raw";
    std::ofstream(tl) << text << "layer\ndummy 0 185 197 none 196\n";
    qv_run("--render --data " + qv_data_dir() + " --timeline " + tl + " --length 7.01 --dump " +
           dump);
    const std::string frames = qv_slurp(dump);
    ASSERT_EQ(frames.size(), 421 * FRAME_BYTES);
    const int32_t t = show_time_at(420, 60);

    BuiltinShow show;
    auto shown_with = [&](uint64_t hidden) {
        seek_to(t);
        seek_frame(t, hidden);
        return std::vector<uint16_t>(g_screen, g_screen + SCREEN_W * SCREEN_H);
    };
    std::vector<uint16_t> warp = shown_with(~(1ull << 2));
    g_update((const uint8_t *)frames.data() + 420 * FRAME_BYTES);
    EXPECT_TRUE(warp == std::vector<uint16_t>(g_screen, g_screen + SCREEN_W * SCREEN_H));
}

// The panel gives each layer's current record its times and its line in the
// timeline's text: for the built-in show, the line of --print-timeline.
TEST(Seek, PanelNamesEachCurrentRecordsLine) {
    std::string text, error;
    ASSERT_TRUE(tl_print_builtin(text, error)) << error;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    BuiltinShow show;
    Transport tr;
    tr.lines = &tl_builtin_lines();
    for (int32_t t : {7000000, 100500000, 179000000}) {
        show.frame_at(t);
        tr.shown_t = t;
        OverlayInfo info;
        tr_panel(tr, info);
        ASSERT_EQ(info.layers.size(), 11u);
        for (size_t l = 0; l < info.layers.size(); l++) {
            const OverlayLayer &ly = info.layers[l];
            if (ly.effect.empty()) continue;
            ASSERT_GT(ly.line, 0) << "layer " << l << " at " << t;
            std::istringstream words(lines[(size_t)ly.line - 1]);
            std::string effect, start, end;
            words >> effect >> start >> end;
            TlTempo none;
            int32_t s = 0, e = 0;
            std::string why;
            EXPECT_EQ(effect, ly.effect) << "layer " << l << " at " << t;
            EXPECT_TRUE(tl_parse_time(start, none, s, why) && s == ly.start_us) << start;
            EXPECT_TRUE(tl_parse_time(end, none, e, why) && e == ly.end_us) << end;
        }
    }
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

// The snapshot packer of the browser build: every kind of input comes back
// byte for byte, what repeats shrinks, and damaged or short input is refused
// without writing past the output.
TEST(Pack, RoundTripsAndRefusesDamage) {
    std::mt19937 rng(7);
    auto random_bytes = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t &b : v) b = (uint8_t)rng();
        return v;
    };
    std::vector<uint8_t> pixels(160 * 128 * 4); // 0, r, g, b in flat bands
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = i % 4 ? (uint8_t)(i / 4 / 640 * 9) : 0;
    std::vector<uint8_t> far = random_bytes(1000), middle = random_bytes(70000);
    far.insert(far.end(), middle.begin(), middle.end());
    far.insert(far.end(), far.begin(), far.begin() + 1000); // a repeat beyond reach
    std::vector<uint8_t> mixed = random_bytes(300);
    mixed.resize(5000, 42);
    std::vector<uint8_t> tail = random_bytes(20);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    struct Case {
        const char *what;
        std::vector<uint8_t> in;
        size_t at_most; // packed size
    } cases[] = {
        {"empty", {}, 1},
        {"shorter than a match", {1, 2, 3}, 4},
        {"one long run", std::vector<uint8_t>(100000, 7), 500},
        {"pixel bands", pixels, pixels.size() / 20},
        {"random", random_bytes(70000), pk_bound(70000)},
        {"a repeat farther than 64 KiB", far, pk_bound(far.size())},
        {"random, a run, random", mixed, 400},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> packed(pk_bound(c.in.size()));
        packed.resize(pk_pack(c.in.data(), c.in.size(), packed.data()));
        EXPECT_LE(packed.size(), c.at_most) << c.what;
        std::vector<uint8_t> back(c.in.size() + 1, 0xEE);
        ASSERT_TRUE(pk_unpack(packed.data(), packed.size(), back.data(), c.in.size())) << c.what;
        EXPECT_EQ(back.back(), 0xEE) << c.what;
        back.pop_back();
        EXPECT_TRUE(back == c.in) << c.what;
        if (!c.in.empty()) {
            EXPECT_FALSE(pk_unpack(packed.data(), packed.size(), back.data(), c.in.size() - 1))
                << c.what << ": a size that is not the packed one";
        }
    }
    // Cut short anywhere, a packed run is refused (a cut after the match's tag
    // would otherwise read a distance that is not there).
    std::vector<uint8_t> in = mixed, packed(pk_bound(in.size())), back(in.size());
    packed.resize(pk_pack(in.data(), in.size(), packed.data()));
    for (size_t n = 0; n < packed.size(); n++)
        EXPECT_FALSE(pk_unpack(packed.data(), n, back.data(), back.size())) << "cut at " << n;
    // A distance reaching before the start of the output.
    const uint8_t bad[] = {0x10, 'a', 9, 0, 0x00};
    EXPECT_FALSE(pk_unpack(bad, sizeof bad, back.data(), back.size()));
}

// Large bitmaps kept as the snapshot at show time 0 keeps them: in packed
// pieces of 1 MB, in the temporary file. Noise (which packs to its own size)
// and a run, over a size that is not a whole number of pieces, come back
// byte for byte; a change in the last byte is seen; copies share the pieces,
// whose places in the file are free again when the last copy goes.
TEST(Seek, LargeBytesKeptInTheFileComeBackExactly) {
    std::mt19937 rng(11);
    const size_t n = (5u << 20) / 2 + 12345; // two and a half pieces and more
    std::vector<uint8_t> noise(n), run(n, 9);
    for (uint8_t &b : noise) b = (uint8_t)rng();
    const size_t before = spill_bytes();
    {
        SeekPacked a = seek_pack(noise.data(), n), b = seek_pack(run.data(), n);
        ASSERT_EQ(a.size(), 3u);
        EXPECT_GE(spill_bytes() - before, n) << "noise packs to about its size, in the file";
        for (const std::vector<uint8_t> *bytes : {&noise, &run}) {
            const SeekPacked &p = bytes == &noise ? a : b;
            std::vector<uint8_t> back(n + 1, 0xEE);
            seek_unpack(p, back.data(), n);
            EXPECT_EQ(back.back(), 0xEE);
            EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), back.begin()));
            EXPECT_TRUE(seek_same(p, bytes->data(), n));
            std::vector<uint8_t> changed = *bytes;
            changed.back() ^= 1;
            EXPECT_FALSE(seek_same(p, changed.data(), n));
            EXPECT_FALSE(seek_same(p, bytes->data(), n - 1));
        }
        SeekPacked copy = a;
        a.clear();
        std::vector<uint8_t> back(n);
        seek_unpack(copy, back.data(), n);
        EXPECT_TRUE(back == noise) << "a copy outlives the first";
    }
    EXPECT_EQ(spill_bytes(), before);
    // Places freed are used again: packing the same again leaves the file as long.
    for (int i = 0; i < 3; i++) SeekPacked again = seek_pack(noise.data(), n);
    EXPECT_EQ(spill_bytes(), before);
}
