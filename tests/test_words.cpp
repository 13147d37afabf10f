// test_words.cpp: the soundtrack's fade, keyframe tracks driving fields, and
// words set into pictures.
#include "qv_run.h"
#include "qv_test.h"

#include "engine/timeline.h"
#include "frontend/tl_file.h"
#include "platform/q_text.h"
#include "platform/m_words.h"
#include "platform/s_sound.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <fstream>
#include <sndfile.h>

namespace {

void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The 8- or 16-bit samples of a WAV the program wrote, as signed values.
std::vector<int> wav_samples(const std::string &wav) {
    std::string w = qv_slurp(wav);
    std::vector<int> out;
    if (w.size() < 44) return out;
    uint16_t bits;
    memcpy(&bits, w.data() + 34, 2);
    for (size_t at = 44; at + bits / 8 <= w.size(); at += bits / 8) {
        if (bits == 8) {
            out.push_back((uint8_t)w[at] - 128);
        } else {
            int16_t v;
            memcpy(&v, w.data() + at, 2);
            out.push_back(v);
        }
    }
    return out;
}

} // namespace

TEST(Fade, GainOfEachSampleFrame) {
    const SoundFade both{1000000, 1000000, 4000000}; // at 1,000 frames a second
    const SoundFade overlap{3000000, 3000000, 4000000};
    const SoundFade in_only{1000000, 0, 4000000};
    const struct {
        SoundFade fade;
        int64_t frame;
        int32_t gain;
    } cases[] = {
        {both, 0, 0},        {both, 250, 16384},     {both, 999, 65470},    {both, 1000, 65536},
        {both, 3000, 65536}, {both, 3001, 65470},    {both, 3999, 65},      {both, 4000, 0},
        {both, 9000, 0},     {overlap, 2000, 29126}, {in_only, 500, 32768}, {in_only, 9000, 65536},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s_fade_gain(c.fade, c.frame, 1000), c.gain)
            << c.fade.in_us << " " << c.fade.out_us << " frame " << c.frame;
}

// The built-in sample and music, each faded as the device gets it; a
// capture holds exactly the faded samples.
TEST(Fade, CapturesHoldTheFadedSamples) {
    QvTempDir dir("fade");
    ASSERT_FALSE(dir.dir.empty());
    {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *f = sf_open((dir / "song.wav").c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(f);
        std::vector<short> pcm(8000 * 2 * 3);
        for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (short)((i * 37) % 20000 - 10000);
        sf_writef_short(f, pcm.data(), 8000 * 3);
        sf_close(f);
    }
    std::string raw = qv_slurp(qv_data_dir() + "/sfx/sample.raw");
    const struct {
        const char *music;
        int rate, channels;
    } cases[] = {{"", SOUND_RATE, 1}, {"music song.wav\n", 8000, 2}};
    for (const auto &c : cases) {
        const SoundFade fade{500000, 750000, 2000000};
        write_file(dir / "show.tl", std::string("length 2\nfade 0.5 0.75\n") + c.music +
                                        "layer\nclear 0 2 196 none none\n");
        RunResult r = qv_run("--render --data " + qv_data_dir() + " --timeline " +
                             (dir / "show.tl") + " --wav " + (dir / "out.wav"));
        ASSERT_EQ(r.status, 0) << r.out;
        std::vector<int> got = wav_samples(dir / "out.wav");
        ASSERT_GT(got.size(), (size_t)(2 * c.rate * c.channels)) << c.music;
        for (size_t k = 0; k < got.size(); k++) {
            const int64_t frame = (int64_t)k / c.channels;
            int source =
                c.channels == 1 ? s_scale((int8_t)raw[k]) : (int)(short)((k * 37) % 20000 - 10000);
            int want = (int)(source * (int64_t)s_fade_gain(fade, frame, c.rate) / 65536);
            ASSERT_EQ(got[k], want) << c.music << " sample " << k;
        }
        // The middle plays at full level, the ends are silent.
        EXPECT_EQ(got[(size_t)c.rate * c.channels],
                  c.channels == 1 ? s_scale((int8_t)raw[(size_t)c.rate])
                                  : (short)((c.rate * 2 * 37) % 20000 - 10000));
        EXPECT_EQ(got[0], 0);
    }
}

TEST(Track, ValueAtEachTimeFollowsTheRule) {
    const Track t = {{500000, 10, TRACK_LINEAR},
                     {1500000, 20, TRACK_SMOOTH},
                     {2500000, 0, TRACK_STEP},
                     {3500000, 5, TRACK_RAMP},
                     {4500000, 9, TRACK_LINEAR}};
    const struct {
        int32_t t;
        double value;
    } cases[] = {
        {0, 10},           // before the first key: its value
        {500000, 10},      // at a key: its own value
        {750000, 12.5},    // linear, a quarter of the way
        {1000000, 15},     // linear, half way
        {1500000, 20},     // the next segment starts at its key
        {1750000, 16.875}, // smooth: w = 0.0625 x 2.5
        {2000000, 10},     // smooth, half way
        {2500000, 0},      // step
        {3499999, 0},      // step holds to the end of its segment
        {3500000, 5},      // ramp from 5 to 9
        {4000000, 6},      // ramp: w = 0.25
        {4500000, 9},      // the last key
        {2000000000, 9},   // after it
    };
    for (const auto &c : cases) EXPECT_EQ(track_value(t, c.t), c.value) << "t = " << c.t;
    EXPECT_EQ(track_value({{7000000, -3.25, TRACK_SMOOTH}}, 0), -3.25);
    EXPECT_EQ(track_value({{7000000, -3.25, TRACK_SMOOTH}}, 9000000), -3.25);
}

TEST(Track, FieldsTakeTheNearestValue) {
    const struct {
        double v;
        int32_t min, max, whole;
    } wholes[] = {
        {2.5, INT32_MIN, INT32_MAX, 3},
        {-2.5, INT32_MIN, INT32_MAX, -3},
        {2.4999999, INT32_MIN, INT32_MAX, 2},
        {-0.5, INT32_MIN, INT32_MAX, -1},
        {0.49999999999999994, INT32_MIN, INT32_MAX, 0},
        {1e12, INT32_MIN, INT32_MAX, INT32_MAX},
        {-1e12, INT32_MIN, INT32_MAX, INT32_MIN},
        {5.5, 0, 5, 5},
        {-0.4, 1, 9, 1},
    };
    for (const auto &c : wholes) EXPECT_EQ(track_whole(c.v, c.min, c.max), c.whole) << c.v;
    EXPECT_EQ(track_single(0.1), 0.1f);
    EXPECT_EQ(track_single(1.0 / 3), 1.0f / 3);
    // Exactly half way between two floats: to the even one.
    EXPECT_EQ(track_single(1.0 + 0x1p-24), 1.0f);
}

namespace {

// Frame hashes of a render of `text` at 60 frames a second.
std::string hashes(const QvTempDir &dir, const std::string &name, const std::string &text) {
    write_file(dir / name, text);
    RunResult r =
        qv_run("--render --data " + qv_data_dir() + " --timeline " + (dir / name) + " --hashes -");
    EXPECT_EQ(r.status, 0) << name << ": " << r.out;
    return r.out;
}

} // namespace

// A driven field equals, frame by frame, records of one frame each that hold
// the track's values: read every frame (copyadd's int dst_x0, float mix_base
// of copytrans) or once when the record becomes current (zoom).
TEST(Track, ADrivenRecordEqualsConstantRecordsOfItsValues) {
    QvTempDir dir("track");
    ASSERT_FALSE(dir.dir.empty());
    const Track x = {{0, -20.5, TRACK_SMOOTH},
                     {250000, 60, TRACK_STEP},
                     {300000, 10, TRACK_RAMP},
                     {500000, 40, TRACK_LINEAR}};
    const Track w = {{0, 0.2, TRACK_LINEAR}, {500000, 1, TRACK_LINEAR}};
    auto head = [](const std::string &zoom) {
        return "length 0.5\nlayer\nzoom 0 0.5 21 none 196 zoom_start=" + zoom +
               " zoom_end=3\nlayer\n";
    };
    auto copy = [](const std::string &times, const std::string &x0, const std::string &mix) {
        return "copytrans " + times +
               " 114 none 196 src_x0=0 src_y0=0 src_x1=127 src_y1=127 dst_x0=" + x0 +
               " dst_y0=0 dst_x1=400 dst_y1=127 src_move_x=0 src_move_y=0 dst_move_x=0 "
               "dst_move_y=0 mix_base=" +
               mix +
               " mix_slope=0 wave1_amp=0 wave1_freq=0 "
               "wave2_amp=0 wave2_freq=0\n";
    };
    std::string tracks = "track x 0 -20.5 smooth 0.25 60 step 0.3 10 ramp 0.5 40\n"
                         "track w 0 0.2 0.5 1\n";
    std::string driven = tracks + head("~w") + copy("0 0.5", "~x", "~w");
    std::string constant = head(q_format_decimal(track_single(track_value(w, 0))));
    for (int k = 0; k < 30; k++) {
        int32_t t = (int32_t)(k * 1000000LL / 60), next = (int32_t)((k + 1) * 1000000LL / 60);
        constant += copy(q_format_seconds(t) + " " + q_format_seconds(next),
                         std::to_string(track_whole(track_value(x, t), INT32_MIN, INT32_MAX)),
                         q_format_decimal(track_single(track_value(w, t))));
    }
    std::string a = hashes(dir, "driven.tl", driven), b = hashes(dir, "constant.tl", constant);
    EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 30);
    EXPECT_EQ(a, b);
}

namespace {

// A picture of words as rows of characters: . background, 1 to 7 the
// letters' ramp entries (one for each row of the font), # the edge.
std::vector<std::string> rows_of(const WordsLook &w) {
    Bitmap *b = m_words_bitmap(w);
    std::vector<std::string> rows;
    for (int y = 0; y < b->height; y++) {
        std::string r;
        for (int x = 0; x < b->width; x++) {
            int v = b->pixels[y * b->width + x];
            r += v == 0 ? '.' : v == 8 ? '#' : (char)('0' + v);
        }
        rows.push_back(r);
    }
    m_freebitmap(b);
    return rows;
}

WordsLook look(int w, int h, const char *words, int scale, WordsEdge edge, WordsAlign align,
               WordsPlace place) {
    WordsLook l;
    l.width = w, l.height = h, l.words = words, l.scale = scale, l.edge = edge, l.align = align;
    l.place = place;
    l.spacing = 1;
    return l;
}

} // namespace

TEST(Text, WordsAreSetAsTheGoldenPictures) {
    const struct {
        WordsLook look;
        std::vector<std::string> rows;
    } cases[] = {
        {look(16, 7, "IT", 1, WORDS_NONE, WORDS_LEFT, WORDS_MIDDLE),
         {".111..11111.....", "..2.....2.......", "..3.....3.......", "..4.....4.......",
          "..5.....5.......", "..6.....6.......", ".777....7......."}},
        {look(16, 7, "it", 1, WORDS_NONE, WORDS_CENTRE, WORDS_MIDDLE),
         {"...111..11111...", "....2.....2.....", "....3.....3.....", "....4.....4.....",
          "....5.....5.....", "....6.....6.....", "...777....7....."}},
        {look(16, 7, "IT", 1, WORDS_NONE, WORDS_RIGHT, WORDS_MIDDLE),
         {"......111..11111", ".......2.....2..", ".......3.....3..", ".......4.....4..",
          ".......5.....5..", ".......6.....6..", "......777....7.."}},
        // Two lines one font pixel apart, outlined, at the bottom.
        {look(9, 20, "L|-", 1, WORDS_OUTLINE, WORDS_CENTRE, WORDS_BOTTOM),
         {".........", ".........", ".........", ".###.....", ".#1#.....", ".#2#.....", ".#3#.....",
          ".#4#.....", ".#5#.....", ".#6#####.", ".#77777#.", ".#######.", ".........", ".........",
          ".#######.", ".#44444#.", ".#######.", ".........", ".........", "........."}},
        // The outline keeps one pixel free at the top left.
        {look(9, 11, "T", 1, WORDS_OUTLINE, WORDS_LEFT, WORDS_TOP),
         {"#######..", "#11111#..", "###2###..", "..#3#....", "..#4#....", "..#5#....", "..#6#....",
          "..#7#....", "..###....", ".........", "........."}},
        // Scale 2: the shadow one font pixel down and to the right.
        {look(13, 18, "J", 2, WORDS_SHADOW, WORDS_CENTRE, WORDS_MIDDLE),
         {".............", ".............", ".....111111..", ".....111111..", ".......22####",
          ".......22####", ".......33##..", ".......33##..", ".......44##..", ".......44##..",
          ".......55##..", ".......55##..", ".66....66##..", ".66....66##..", "...7777..##..",
          "...7777..##..", ".....####....", ".....####...."}},
    };
    for (const auto &c : cases) EXPECT_EQ(rows_of(c.look), c.rows) << c.look.words;
}

TEST(Text, TheRampAndEdgeColoursAreThePalette) {
    WordsLook w = look(8, 8, "A", 1, WORDS_SHADOW, WORDS_LEFT, WORDS_TOP);
    const uint8_t top[3] = {63, 0, 10}, bottom[3] = {3, 60, 10}, edge[3] = {1, 2, 3};
    memcpy(w.top, top, 3), memcpy(w.bottom, bottom, 3), memcpy(w.edge_colour, edge, 3);
    Bitmap *b = m_words_bitmap(w);
    const struct {
        int index, r, g, b;
    } cases[] = {{0, 0, 0, 0},   {1, 63, 0, 10}, {4, 33, 30, 10}, {6, 13, 50, 10},
                 {7, 3, 60, 10}, {8, 1, 2, 3},   {9, 0, 0, 0},    {255, 0, 0, 0}};
    for (const auto &c : cases) {
        const uint8_t *e = b->palette + c.index * 4;
        EXPECT_EQ((std::array<int, 3>{e[1], e[2], e[3]}), (std::array<int, 3>{c.r, c.g, c.b}))
            << c.index;
    }
    EXPECT_EQ(memcmp(b->palette, b->master_palette, 1024), 0);
    m_freebitmap(b);
}

// The statement: the picture is the slot's, listed, printed back as written;
// mistakes name the line.
TEST(Text, TimelinesSetWordsIntoSlots) {
    QvTempDir dir("text");
    ASSERT_FALSE(dir.dir.empty());
    const std::string show = "length 1\n"
                             "text 170 64 24 \"HI|THERE\" align=left scale=1 top=63,40,0\n"
                             "layer\n"
                             "copyadd 0 1 170 none 196 src_x0=0 src_y0=0 src_x1=63 src_y1=23 "
                             "dst_x0=0 dst_y0=0 dst_x1=63 dst_y1=23 src_move_x=0 src_move_y=0 "
                             "dst_move_x=0 dst_move_y=0 mix_base=1 mix_slope=0 wave1_amp=0 "
                             "wave1_freq=0 wave2_amp=0 wave2_freq=0\n";
    write_file(dir / "show.tl", show);
    TlTimeline tl;
    std::string error;
    ASSERT_TRUE(tl_load(dir / "show.tl", tl, error)) << error;
    ASSERT_EQ(tl.texts.size(), 1u);
    std::string list = tl_list_pictures(&tl);
    EXPECT_NE(list.find("\n 170 \"HI|THERE\"           64 x 24     8-bit   yes      words set in "
                        "the program's font\n"),
              std::string::npos)
        << list;
    std::string printed;
    ASSERT_TRUE(tl_print_timeline(tl, printed, error)) << error;
    EXPECT_NE(printed.find("text 170 64 24 \"HI|THERE\" align=left scale=1 top=63,40,0\n"),
              std::string::npos)
        << printed;
    tl_install_pictures(&tl);
    Bitmap *b = read_slot_picture(170);
    WordsLook want = tl.texts[0].look;
    Bitmap *w = m_words_bitmap(want);
    ASSERT_EQ(b->width, 64);
    EXPECT_EQ(memcmp(b->pixels, w->pixels, 64 * 24), 0);
    EXPECT_EQ(want.top[1], 40);
    m_freebitmap(b);
    m_freebitmap(w);
    tl_install_pictures(nullptr);
    EXPECT_FALSE(slotwords[170]);

    const struct {
        const char *line, *message;
    } mistakes[] = {
        {"text 170 64 24 \"A~B\"",
         "\"~\" is not in the font (letters, digits, space and . , ! ? - : ' / & +; | starts a "
         "line)"},
        {"text 170 20 9 \"ABCD\" scale=1",
         "takes 25 x 9 pixels with its edge, more than its picture's "
         "20 x 9"},
        {"text 170 64 24 \"A\" size=3", "unknown text option \"size\""},
        {"text 170 64 24 \"A\" top=64,0,0", "text option top=\"64,0,0\": R,G,B with each 0 to 63"},
        {"text 170 64 24 A", "expected: text SLOT WIDTH HEIGHT \"WORDS\""},
        {"text 190 64 24 \"A\"", "text slot \"190\" is not a picture slot (0 to 183)"},
    };
    for (const auto &m : mistakes) {
        TlTimeline bad;
        std::string e;
        EXPECT_FALSE(tl_parse(std::string("length 1\n") + m.line + "\n", "t.tl", bad, e));
        EXPECT_EQ(e.rfind("t.tl:2: ", 0), 0u) << e;
        EXPECT_NE(e.find(m.message), std::string::npos) << e;
    }
    // A text line with a mistake still names its slot: the record reading it adds no mistake.
    TlTimeline bad;
    std::string e;
    EXPECT_FALSE(
        tl_parse("length 1\ntext 170 20 9 \"ABCD\" scale=1\nlayer\ncopyadd 0 1 170 none 196\n",
                 "t.tl", bad, e));
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 0) << e;
}

// What --watch replays after an edit: from the first frame (at 60 a second)
// at which a driven field reads another value.
TEST(Track, AReloadReplaysFromTheFirstFrameThatReadsAnotherValue) {
    auto show = [](const std::string &tracks, const std::string &x0) {
        // The copy becomes current when the record before it ends, at 0.5 s.
        return "length 4\n" + tracks +
               "layer\nclear 0 0.5 197 none none\ncopyadd 0.5 4 114 none 196 src_x0=0 src_y0=0 "
               "src_x1=127 src_y1=127 "
               "dst_x0=" +
               x0 +
               " dst_y0=0 dst_x1=159 dst_y1=127 src_move_x=0 src_move_y=0 "
               "dst_move_x=0 dst_move_y=0 mix_base=1 mix_slope=0 wave1_amp=0 wave1_freq=0 "
               "wave2_amp=0 wave2_freq=0\n";
    };
    const std::string base = "track a 0 0 1 10 2 10 step 3 20\n";
    const struct {
        std::string tracks, x0;
        int32_t first;
    } cases[] = {
        {base, "~a", INT32_MAX},
        {"track b 0 0 1 10 2 10 step 3 20\n", "~b", INT32_MAX}, // another name, the same values
        {"track a 0 0 1 10 2 10 step 3 30\n", "~a", 3000000},   // from the last key
        {"track a 0 0 1 10 2 10 linear 3 20\n", "~a", 2050000}, // where 10.5 rounds to 11
        {"track a 0 0 1 10.4 2 10 step 3 20\n", "~a", 533333},  // 5.55 rounds up, 5.33 down
        {"track a 0 5 1 10 2 10 step 3 20\n", "~a", 500000}, // from when the record becomes current
        {base, "0", 500000},                                 // no longer driven
    };
    TlTimeline old;
    std::string error;
    ASSERT_TRUE(tl_parse(show(base, "~a"), "old.tl", old, error)) << error;
    const Stage *a = old.layers[0].data();
    for (const auto &c : cases) {
        TlTimeline now;
        ASSERT_TRUE(tl_parse(show(c.tracks, c.x0), "new.tl", now, error)) << error;
        const Stage *b = now.layers[0].data();
        bool changed[SLOT_COUNT] = {};
        EXPECT_EQ(timeline_first_change(&a, 1, &b, 1, changed, &old.track_set, &now.track_set, 60),
                  c.first)
            << c.tracks << c.x0;
    }
}
