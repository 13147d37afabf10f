// test_tl_file.cpp: timeline files: exact numbers, round trip of the built-in
// show, every class of mistake, pictures, and the program's use of them.
#include "qv_test.h"
#include "qv_run.h"

#include "engine/fx_registry.h"
#include "mix/copy.h"
#include "warp/zoom.h"
#include "engine/timeline.h"
#include "frontend/tl_file.h"
#include "platform/q_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
static std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is a temporary, so it is flushed and closed at the end of this statement, before the
// caller reads the file.
static void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The directory is removed and made again, so files left by an earlier run can never change a
// test's result.
static fs::path temp_dir(const char *name) {
    fs::path d = fs::path(testing::TempDir()) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// q_parse_seconds gives whole microseconds. It accepts at most six decimals and values up to
// 2147.483647 s, which is INT32_MAX µs. Every good value must also survive formatting and parsing
// back.
TEST(Numbers, SecondsAreConvertedExactly) {
    const struct {
        const char *text;
        int32_t us;
    } ok[] = {
        {"4.994", 4994000},   {"0.000001", 1},      {"0", 0},
        {"19.5", 19500000},   {"185", 185000000},   {"1999", 1999000000},
        {"007.25", 7250000},  {"0.1", 100000},      {"2147.483647", INT32_MAX},
        {"13.994", 13994000}, {"0.999999", 999999}, {"28.25", 28250000},
    };
    for (const auto &c : ok) {
        // The value starts at -7, which no case expects, so a parse that reports success without
        // writing fails the check.
        int32_t us = -7;
        EXPECT_TRUE(q_parse_seconds(c.text, us)) << c.text;
        EXPECT_EQ(us, c.us) << c.text;
        EXPECT_TRUE(q_parse_seconds(q_format_seconds(c.us), us));
        EXPECT_EQ(us, c.us) << q_format_seconds(c.us);
    }
    // Formatting drops trailing zeros and a bare point: 185000000 µs prints as "185", not
    // "185.000000".
    EXPECT_EQ(q_format_seconds(4994000), "4.994");
    EXPECT_EQ(q_format_seconds(1), "0.000001");
    EXPECT_EQ(q_format_seconds(185000000), "185");
    // Refused: a seventh decimal, a point with no digit on one side, any sign, an exponent, one
    // microsecond past INT32_MAX, too many digits, an empty string, a comma, two points, hex, a
    // trailing space and inf.
    const char *bad[] = {"0.0000001",   "1.", ".5",  "-1",    "+1",   "1e3", "2147.483648",
                         "99999999999", "",   "1,5", "1.5.2", "0x10", "1 ",  "inf"};
    for (const char *b : bad) {
        int32_t us;
        EXPECT_FALSE(q_parse_seconds(b, us)) << b;
    }
}

TEST(Numbers, DecimalsAreNearestSingleAndPrintBackExactly) {
    float v;
    ASSERT_TRUE(q_parse_decimal("0.1", v));
    EXPECT_EQ(v, 0.1f);
    // 16777217 is 2^24 + 1, which lies halfway between the floats 2^24 and 2^24 + 2. The tie goes
    // to the even one, 16777216.
    ASSERT_TRUE(q_parse_decimal("16777217", v)); // a tie: to even
    EXPECT_EQ(v, 16777216.0f);
    // Just above the midpoint between 1 and the next float: rounding through
    // double would land on the midpoint and then go down to 1.
    ASSERT_TRUE(q_parse_decimal("1.0000000596046447755", v));
    EXPECT_EQ(v, 1.0f + FLT_EPSILON);
    // The sign of a negative zero is kept, so it is checked with signbit, since -0 == 0 would also
    // pass.
    ASSERT_TRUE(q_parse_decimal("-0", v));
    EXPECT_TRUE(std::signbit(v));
    // A value too small for a float becomes zero and is accepted. Too large a value is refused, as
    // the 1e39 case below shows.
    ASSERT_TRUE(q_parse_decimal("1e-50", v));
    EXPECT_EQ(v, 0.0f);
    for (const char *b : {"1e39", "-1e39", "inf", "nan", "0x1p3", "1e", "", ".", "-", "1.5f", "2 "})
        EXPECT_FALSE(q_parse_decimal(b, v)) << b;

    // Each value is formatted and parsed back, then compared bit for bit with memcmp. This tells
    // -0.0 from 0.0 and checks the denormals FLT_TRUE_MIN and -2.5e-40 exactly.
    const float values[] = {0.1f,   1.0f / 3, FLT_MIN, FLT_TRUE_MIN, FLT_MAX,       -0.0f,
                            720.0f, 0.999f,   1e-7f,   123456789.f,  0.0055555557f, -7471.815f,
                            777.6f, 86.4f,    3e38f,   -2.5e-40f};
    for (float x : values) {
        std::string s = q_format_decimal(x);
        ASSERT_TRUE(q_parse_decimal(s, v)) << s;
        EXPECT_EQ(memcmp(&v, &x, 4), 0) << s;
    }
    // The printed form is the shortest one that parses back: 20.0f prints as "20", and 0.6f as
    // "0.6" rather than its longer exact decimal.
    EXPECT_EQ(q_format_decimal(20.0f), "20");
    EXPECT_EQ(q_format_decimal(0.6f), "0.6");
    EXPECT_EQ(q_format_decimal(4288.5083f), "4288.5083");
}

// q_parse_whole checks inclusive bounds and accepts a leading +. It refuses spaces, exponents,
// hex, a bare sign, and a number too long for 64 bits.
TEST(Numbers, WholeNumbersAndQuotedInput) {
    const struct {
        const char *text;
        int64_t min, max;
        bool ok;
        int64_t v;
    } cases[] = {
        {"60", 1, 100000, true, 60},
        {"+7", 0, 9, true, 7},
        {"-3", -5, 5, true, -3},
        {"100001", 1, 100000, false, 0},
        {"0", 1, 16, false, 0},
        {"1e2", 0, 1000, false, 0},
        {" 5", 0, 9, false, 0},
        {"5 ", 0, 9, false, 0},
        {"", 0, 9, false, 0},
        {"-", 0, 9, false, 0},
        {"0x10", 0, 99, false, 0},
        {"99999999999999999999", 0, INT32_MAX, false, 0},
        {"2147483647", 0, INT32_MAX, true, INT32_MAX},
    };
    for (const auto &c : cases) {
        // The value starts at -99, a value no successful case expects, so a success that writes
        // nothing is caught.
        int64_t v = -99;
        EXPECT_EQ(q_parse_whole(c.text, c.min, c.max, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
    }
    EXPECT_EQ(q_whole_error("--fps", "0", 1, 100000),
              "--fps \"0\" is not a whole number from 1 to 100000");
    // Escape codes and huge lines never reach the terminal as they are.
    EXPECT_EQ(q_quote("\x1b[2J\"\\"), "\"\\x1b[2J\\x22\\x5c\"");
    // A 50-million-character string is quoted as its first 40 characters followed by "...".
    EXPECT_EQ(q_quote(std::string(50 * 1000 * 1000, '7')), "\"" + std::string(40, '7') + "...\"");
}

// The printed built-in show parses back into the same records, with the
// same blocks shared by the same records.
TEST(TlFile, BuiltinRoundTrip) {
    std::string text, error;
    ASSERT_TRUE(tl_print_builtin(text, error)) << error;
    TlTimeline tl;
    ASSERT_TRUE(tl_parse(text, "builtin.tl", tl, error)) << error;
    EXPECT_EQ(tl.length_us, SHOW_LENGTH_US);
    EXPECT_TRUE(tl.pictures.empty());
    ASSERT_EQ(tl.layers.size(), (size_t)BUILTIN_LAYERS);
    std::map<const void *, const void *> to_file, to_builtin;
    int records = 0;
    for (int l = 0; l < BUILTIN_LAYERS; l++) {
        const Stage *b = timeline_builtin_layer(l);
        int n = timeline_builtin_count(l);
        // Each built-in layer has one more entry than timeline_builtin_count reports. The parsed
        // layer must have the same count, and every entry is compared field by field, the extra
        // one included.
        ASSERT_EQ(tl.layers[l].size(), (size_t)n + 1) << "layer " << l;
        for (int r = 0; r <= n; r++) {
            const Stage &x = b[r], &y = tl.layers[l][r];
            SCOPED_TRACE("layer " + std::to_string(l) + " record " + std::to_string(r));
            EXPECT_EQ(x.init_us, y.init_us);
            EXPECT_EQ(x.start_us, y.start_us);
            EXPECT_EQ(x.end_us, y.end_us);
            EXPECT_EQ(x.init, y.init);
            EXPECT_EQ(x.render, y.render);
            EXPECT_EQ(x.done, y.done);
            EXPECT_EQ(x.slot_a, y.slot_a);
            EXPECT_EQ(x.slot_b, y.slot_b);
            EXPECT_EQ(x.slot_c, y.slot_c);
            // The parser sets no handle, so every parsed record starts with a null one.
            EXPECT_EQ(y.handle, nullptr);
            ASSERT_EQ(x.params == nullptr, y.params == nullptr);
            if (!x.params) continue;
            // A params block's size is known only from its effect's registry entry. That entry is
            // found by the record's three function pointers.
            const FxEntry *fx = fx_find_ops(x.init, x.render, x.done);
            ASSERT_TRUE(fx && fx->params);
            EXPECT_EQ(memcmp(x.params, y.params, fx->params->size), 0);
            // Sharing is kept exactly: a one-to-one map between the blocks.
            EXPECT_EQ(to_file.emplace(x.params, y.params).first->second, y.params);
            EXPECT_EQ(to_builtin.emplace(y.params, x.params).first->second, x.params);
        }
        records += n;
    }
    // The built-in layers hold 200 records together. Their blocks are the 38 distinct ones counted
    // in to_file.
    EXPECT_EQ(records, 200);
    EXPECT_EQ(to_file.size(), 38u); // every block of the built-in show
    // Printing the parsed timeline again must give the very same text, byte for byte.
    std::string again;
    ASSERT_TRUE(tl_print_timeline(tl, again, error)) << error;
    EXPECT_EQ(again, text);
}

TEST(TlFile, NamedBlocksAreSharedAcrossOneLayout) {
    // Block c is shared by two records of different effects that both take CopyParams. Block m is
    // shared by records in two layers. The text also has a trailing comment, a tab before a
    // record, and a CRLF line end, all of which are accepted.
    const char *text = "length 10\n"
                       "params c xscroll src_x0=0 src_y0=0 src_x1=159 src_y1=127 dst_x0=0 "
                       "dst_y0=0 dst_x1=159 dst_y1=127 src_move_x=0 src_move_y=-3.5 dst_move_x=0 "
                       "dst_move_y=0 mix_base=1 mix_slope=0 wave1_amp=0 wave1_freq=0 wave2_amp=0 "
                       "wave2_freq=0\n"
                       "params m fademask rate_left_start=1 rate_left_end=2 rate_right_start=3 "
                       "rate_right_end=4\n"
                       "layer\n"
                       "copyadd 0 1 1 none 196 @c  # a comment\n"
                       "copytrans 1 2 1 none 196 @c\n"
                       "\tshademask 2 3 none none 189 @m\r\n"
                       "layer\n"
                       "fademask 0 3 188 196 196 @m\n";
    TlTimeline tl;
    std::string error;
    ASSERT_TRUE(tl_parse(text, "t.tl", tl, error)) << error;
    ASSERT_EQ(tl.layers.size(), 2u);
    EXPECT_EQ(tl.layers[0][0].params, tl.layers[0][1].params);
    EXPECT_EQ(tl.layers[0][2].params, tl.layers[1][0].params);
    EXPECT_EQ(((CopyParams *)tl.layers[0][0].params)->src_move_y, -3.5f);
    EXPECT_EQ(((CopyParams *)tl.layers[0][0].params)->dst_x1, 159);
    EXPECT_EQ(tl.lines[0][2], 7);
    // The shade mask takes its block as its handle; other library effects a
    // non-null token, and done does nothing.
    const FxEntry *shade = fx_find("shademask");
    // Shademask's init returns the block it is given, and that block becomes its handle.
    EXPECT_EQ(shade->init(tl.layers[0][2].params, nullptr, nullptr, 1), tl.layers[0][2].params);
    for (const char *name :
         {"xfade", "dummy", "addwrap", "subclamp", "mix25", "mix50", "edgedet", "stripeblur"}) {
        const FxEntry *fx = fx_find(name);
        ASSERT_TRUE(fx) << name;
        EXPECT_NE(fx->init(nullptr, nullptr, nullptr, 1), nullptr) << name;
        EXPECT_EQ(fx->done, fx_nothing_done) << name;
    }
}

TEST(TlFile, MistakesNameFileLineAndProblem) {
    const std::string head = "length 10\nlayer\n"; // the mistake is on line 3
    std::string layers66 = "length 1\n";
    for (int i = 0; i < 65; i++) layers66 += "layer\n";
    const std::string zoom = " zoom_start=1 zoom_end=2";
    const struct {
        std::string text;
        int line;
        const char *message;
    } cases[] = {
        // unknown effect or field
        {head + "blurr 0 1 196 196 196\n", 3, "unknown effect \"blurr\""},
        {head + "zoom 0 1 1 none 196 zoom_start=1 zoom_stop=2\n", 3,
         "unknown parameter \"zoom_stop\" of zoom"},
        {"length 1\nparams p rotozoom zoom=1\n", 2, "unknown parameter \"zoom\" of rotozoom"},
        {"length 1\nparams p nothing a=1\n", 2, "unknown effect \"nothing\""},
        // extra parameter
        {head + "twirl 0 1 73 none 197 zoom_start=1\n", 3, "twirl takes no parameters"},
        {head + "zoom 0 1 1 none 196" + zoom + " zoom_end=3\n", 3,
         "parameter zoom_end given twice"},
        {head + "zoom 0 1 1 none 196 zoom_start\n", 3, "expected field=value"},
        {head + "zoom 0 1 1 none 196 @nope\n", 3, "block \"nope\" is not defined"},
        {"length 1\nparams z zoom" + zoom + "\nlayer\nbgzoom 0 1 1 2 196 @z\n", 4,
         "block \"z\" holds ZoomParams, bgzoom needs BgZoomParams"},
        {"length 1\nparams z zoom" + zoom + "\nparams z zoom" + zoom + "\n", 3,
         "block \"z\" defined twice (first on line 2)"},
        {"length 1\nparams z zoom" + zoom + "\nlayer\nzoom 0 1 1 none 196 zoom_end=1 @z\n", 4,
         "a record names at most one block, @BLOCK first"},
        {"length 1\nparams 9z zoom" + zoom + "\n", 2, "block name \"9z\" must be letters"},
        {"length 1\nparams t twirl\n", 2, "twirl takes no parameters"},
        // slots
        {head + "twirl 0 1 200 none 197\n", 3, "slot A \"200\" is not a slot (0 to 199, or none)"},
        {head + "twirl 0 1 73 -1 197\n", 3, "slot B \"-1\" is not a slot"},
        {head + "twirl 0 1 73 none 1970\n", 3, "slot C \"1970\" is not a slot"},
        {head + "twirl 0 1 none none 197\n", 3, "twirl needs bitmap A, not none"},
        {head + "swarm 0 1 none none none count=1\n", 3, "swarm needs bitmap C, not none"},
        {head + "rain 0 1 197 none 196\n", 3,
         "rain needs a palette bitmap in A; slot 197 is direct colour"},
        {head + "twirl 0 1 73 none 197\ntwirl 1 2 170 none 197\n", 4,
         "slot 170 has no built-in picture"},
        {"length 1\npicture 184 x.pcx\n", 2, "picture slot \"184\" is not a picture slot"},
        {"length 1\npicture 5 x.pcx\npicture 5 y.pcx\n", 3,
         "slot 5 has a picture already (line 2)"},
        {"length 1\npicture 5\n", 2, "expected: picture SLOT FILE"},
        // times
        {head + "twirl 0 2 73 none 197\ntwirl 1.5 3 73 none 197\n", 4,
         "record starts at 1.5 s, before the previous record of its layer ends (2 s)"},
        {head + "twirl 2 1 73 none 197\n", 3, "record ends at 1 s, not after its start at 2 s"},
        {head + "twirl 1 1 73 none 197\n", 3, "record ends at 1 s, not after its start at 1 s"},
        // numbers that do not parse
        {head + "twirl 0.0000001 1 73 none 197\n", 3, "start \"0.0000001\" is not seconds"},
        {head + "twirl 0 1,5 73 none 197\n", 3, "end \"1,5\" is not seconds"},
        {"length -1\n", 1, "length \"-1\" is not seconds"},
        {head + "zoom 0 1 1 none 196 zoom_start=abc zoom_end=1\n", 3,
         "parameter zoom_start of zoom \"abc\" is not a finite decimal number"},
        {head + "zoom 0 1 1 none 196 zoom_start=1e39 zoom_end=1\n", 3,
         "parameter zoom_start of zoom \"1e39\" is not a finite decimal number"},
        {head + "swarm 0 1 none none 196 amp_x=1 amp_y=1 freq_x=1 freq_y=1 damping=1 falloff=1 "
                "count=1.5\n",
         3, "parameter count of swarm \"1.5\" is not a whole number from 0 to 4096"},
        {head + "swarm 0 1 none none 196 amp_x=1 amp_y=1 freq_x=1 freq_y=1 damping=1 falloff=1 "
                "count=4097\n",
         3, "parameter count of swarm \"4097\" is not a whole number from 0 to 4096"},
        // structure
        {layers66, 66, "too many layers (at most 64)"},
        {"layer\ntwirl 0 1 73 none 197\n", 2, "the timeline has no length line"},
        {"", 1, "the timeline has no length line"},
        {"length 1\nlength 2\n", 2, "length given twice (first on line 1)"},
        {"length 1\ntwirl 0 1 73 none 197\n", 2, "record before the first layer line"},
        {head + "twirl 0 1 73 none\n", 3,
         "a record is `EFFECT START END A B C [field=value ...]`, with none for a bitmap the "
         "effect does not use; this one has 4 of the five words after twirl"},
        {"length 1\nlayer 2\n", 2, "expected: layer (alone on its line)"},
        {head + "tw\xb4irl 0 1\n", 3, "unknown effect \"tw\\xb4irl\""},
    };
    // Each case holds one mistake. The error must begin with "dir/show.tl:LINE: " and contain the
    // expected message as a substring, so longer messages with hints still pass.
    for (const auto &c : cases) {
        TlTimeline tl;
        std::string error;
        EXPECT_FALSE(tl_parse(c.text, "dir/show.tl", tl, error)) << c.text;
        std::string where = "dir/show.tl:" + std::to_string(c.line) + ": ";
        EXPECT_EQ(error.substr(0, where.size()), where) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error << "\nexpected: " << c.message;
    }
}

// A file with several mistakes: every one of them, one a line, in line order.
TEST(TlFile, EveryMistakeAtOnce) {
    const struct {
        std::string text;
        std::string errors; // "LINE: message" lines
    } cases[] = {
        {"layer\n"
         "zoom 0 2 zoom_start=4\n"
         "lenght 10\n"
         "twirl 0 1 73 none 197\n"
         "zoom 1 2 5 none 196 zom_start=1 zoom_ed=2 wobble=3\n"
         "zoom 2 3 5 none 196 zoom_start=x zoom_end=1e39\n",
         "2: a record is `EFFECT START END A B C [field=value ...]`, with none for a bitmap the "
         "effect does not use; this one has 2 of the five words after zoom\n"
         "3: unknown effect \"lenght\" (statements are length, picture, text, params, layer, "
         "music, frame, tempo, fade, track or a record); did you mean `length`?\n"
         "5: unknown parameters \"zom_start\" (did you mean `zoom_start`?), \"zoom_ed\" (did "
         "you mean `zoom_end`?), \"wobble\" of zoom (ZoomParams: zoom_start zoom_end)\n"
         "6: parameter zoom_start of zoom \"x\" is not a finite decimal number\n"
         "6: parameter zoom_end of zoom \"1e39\" is not a finite decimal number\n"
         "6: the timeline has no length line\n"},
        // A block with a mistake is still defined, so its uses are not mistakes too; a
        // record's time and slot mistakes are all reported; missing pictures come in line order.
        {"\xEF\xBB\xBFlength 4\n"
         "params p zoom zoom_start=1 zoom_edn=2\n"
         "layer\n"
         "zoom 0 1 170 none 196 @p\n"
         "twirl 2 1 73 none 1970\n"
         "twirl 1,5 2 -1 none 197\n"
         "copyadd 2 3 150 none 196 @p\n",
         "2: unknown parameter \"zoom_edn\" of zoom (ZoomParams: zoom_start zoom_end); did you "
         "mean `zoom_end`?\n"
         "4: slot 170 has no built-in picture; give it one with a picture line\n"
         "5: record ends at 1 s, not after its start at 2 s\n"
         "5: slot C \"1970\" is not a slot (0 to 199, or none)\n"
         "6: start \"1,5\" is not seconds with at most six decimals (0 to 2147.483647)\n"
         "6: slot A \"-1\" is not a slot (0 to 199, or none)\n"
         "7: block \"p\" holds ZoomParams, copyadd needs CopyParams\n"},
    };
    for (const auto &c : cases) {
        TlTimeline tl;
        std::string error;
        EXPECT_FALSE(tl_parse(c.text, "s.tl", tl, error));
        std::string want;
        std::istringstream lines(c.errors);
        for (std::string l; std::getline(lines, l);)
            want += std::string(want.empty() ? "" : "\n") + "s.tl:" + l;
        EXPECT_EQ(error, want);
    }
    // At most 20, then a line that says more follow.
    std::string many = "length 1\nlayer\n";
    for (int i = 0; i < 30; i++) many += "blurr 0 1 196 none 196\n";
    TlTimeline tl;
    std::string error;
    EXPECT_FALSE(tl_parse(many, "m.tl", tl, error));
    std::istringstream lines(error);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);) got.push_back(l);
    ASSERT_EQ(got.size(), 21u);
    EXPECT_EQ(got[19].rfind("m.tl:22: unknown effect \"blurr\"", 0), 0u) << got[19];
    EXPECT_EQ(got[20], "m.tl:23: more mistakes follow; stopped after 20");
}

// Records name only the fields that differ from the defaults; a record may
// change fields of a named block for itself alone; the printer writes what
// the file wrote, or with --full every field.
TEST(TlFile, FieldsWithDefaults) {
    // The zoom defaults are zoom_start 1 and zoom_end 2, as record 0 shows. Block title changes
    // only zoom_end, and the last record changes zoom_start for itself alone.
    const std::string text = "length 3\n"
                             "params title zoom zoom_end=4\n"
                             "layer\n"
                             "zoom 0 1 5 none 196\n"
                             "zoom 1 2 5 none 196 @title\n"
                             "zoom 2 3 5 none 196 @title zoom_start=3\n";
    TlTimeline tl;
    std::string error;
    ASSERT_TRUE(tl_parse(text, "d.tl", tl, error)) << error;
    const std::vector<Stage> &l = tl.layers[0];
    auto zoom = [](const Stage &s) { return *(const ZoomParams *)s.params; };
    EXPECT_EQ(zoom(l[0]).zoom_start, 1.0f);
    EXPECT_EQ(zoom(l[0]).zoom_end, 2.0f);
    EXPECT_EQ(zoom(l[1]).zoom_start, 1.0f);
    EXPECT_EQ(zoom(l[1]).zoom_end, 4.0f);
    EXPECT_EQ(zoom(l[2]).zoom_start, 3.0f);
    EXPECT_EQ(zoom(l[2]).zoom_end, 4.0f);
    // The record's change is its own: the block keeps its value for its other users.
    EXPECT_NE(l[2].params, l[1].params);

    std::string printed, full;
    ASSERT_TRUE(tl_print_timeline(tl, printed, error)) << error;
    EXPECT_NE(printed.find("\nparams title zoom zoom_end=4\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nzoom 0 1 5 none 196\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nzoom 1 2 5 none 196 @title\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\nzoom 2 3 5 none 196 @title zoom_start=3\n"), std::string::npos)
        << printed;
    // The fourth argument, true, prints every field, the defaults included, as --full does.
    ASSERT_TRUE(tl_print_timeline(tl, full, error, true)) << error;
    EXPECT_NE(full.find("\nparams title zoom zoom_start=1 zoom_end=4\n"), std::string::npos)
        << full;
    EXPECT_NE(full.find("\nzoom 0 1 5 none 196 zoom_start=1 zoom_end=2\n"), std::string::npos)
        << full;
    EXPECT_NE(full.find("\nzoom 2 3 5 none 196 zoom_start=3 zoom_end=4\n"), std::string::npos)
        << full;
    // Both print back into the same blocks.
    for (const std::string &again : {printed, full}) {
        TlTimeline back;
        ASSERT_TRUE(tl_parse(again, "again.tl", back, error)) << error << "\n" << again;
        // The blocks are compared byte for byte over the whole ZoomParams.
        for (size_t r = 0; r < 3; r++)
            EXPECT_EQ(memcmp(back.layers[0][r].params, l[r].params, sizeof(ZoomParams)), 0) << r;
    }
}

// tl_check_pictures reads picture lines relative to the timeline's directory, and built-in
// pictures under m_datadir. m_datadir is a global, so it is saved here and restored at the end.
TEST(TlFile, PicturesMustExist) {
    fs::path dir = temp_dir("tl_pictures");
    write_file(dir / "sky.pcx", "not checked here");
    const std::string zoom = " zoom_start=1 zoom_end=1\n";
    TlTimeline tl;
    std::string error;
    std::string saved_datadir = m_datadir;
    // With no gfx directory here, slot 3's built-in picture, gfx/04.pcx, cannot be read.
    m_datadir = dir.string(); // holds no gfx/ directory

    // A picture line whose file is missing.
    ASSERT_TRUE(tl_parse("length 1\npicture 170 gone.pcx\nlayer\nzoom 0 1 170 none 196" + zoom,
                         (dir / "a.tl").string(), tl, error))
        << error;
    EXPECT_FALSE(tl_check_pictures(tl, error));
    EXPECT_NE(
        error.find("a.tl:2: picture file \"gone.pcx\" cannot be read: No such file or directory"),
        std::string::npos)
        << error;

    // A built-in picture missing from the data directory, named by line 4.
    ASSERT_TRUE(tl_parse("length 1\npicture 170 sky.pcx\nlayer\nzoom 0 1 170 none 196" + zoom +
                             "zoom 1 2 3 none 196" + zoom,
                         (dir / "b.tl").string(), tl, error))
        << error;
    EXPECT_FALSE(tl_check_pictures(tl, error));
    EXPECT_NE(
        error.find("b.tl:5: slot 3 is the picture gfx/04.pcx, which cannot be read: No such file"),
        std::string::npos)
        << error;

    // Pictures relative to the timeline's directory are installed with their full path.
    ASSERT_TRUE(tl_parse("length 1\npicture 170 sky.pcx\nlayer\nzoom 0 1 170 none 196" + zoom,
                         (dir / "c.tl").string(), tl, error))
        << error;
    EXPECT_TRUE(tl_check_pictures(tl, error)) << error;
    // tl_install sets the globals. Slot 170 gets the picture's path joined to the timeline's
    // directory and normalised. Slot 3, with no picture line, stays empty, and one layer leaves
    // Stageline[1] null.
    tl_install(tl);
    EXPECT_EQ(slotfiles[170], (dir / "sky.pcx").lexically_normal().string());
    EXPECT_TRUE(slotfiles[3].empty());
    EXPECT_EQ(show_length_us, 1000000);
    ASSERT_NE(Stageline[0], nullptr);
    EXPECT_EQ(Stageline[0]->slot_a, 170);
    EXPECT_EQ(Stageline[1], nullptr);

    // The picture paths are cleared and the built-in show is installed again, so later tests in
    // this process start from the built-in timeline.
    for (std::string &f : slotfiles) f.clear();
    timeline_builtin();
    m_datadir = saved_datadir;
}

// Gives the distinct effects from the fixed list that a timeline uses, in order of first use.
// Entries with an init_us of -1 are skipped before their ops are looked up.
static std::vector<std::string> library_effects_used(const TlTimeline &tl) {
    std::vector<std::string> used;
    for (const auto &layer : tl.layers)
        for (const Stage &s : layer) {
            if (s.init_us == -1) continue;
            std::string name = fx_find_ops(s.init, s.render, s.done)->name;
            for (const char *lib : {"xfade", "zoom", "dummy", "addwrap", "subclamp", "mix25",
                                    "mix50", "shademask", "edgedet", "stripeblur", "rain"})
                if (name == lib && std::find(used.begin(), used.end(), name) == used.end())
                    used.push_back(name);
        }
    return used;
}

TEST(TlFile, ExamplesParse) {
    TlTimeline tl;
    std::string error;
    std::string path = QV_SOURCE_DIR "/examples/library.tl";
    ASSERT_TRUE(tl_parse(read_file(path), path, tl, error)) << error;
    EXPECT_GE(library_effects_used(tl).size(), 5u);
    EXPECT_EQ(tl.length_us, 24000000);

    // The complete example of the format's documentation.
    std::istringstream doc(read_file(QV_SOURCE_DIR "/docs/timeline.md"));
    std::string line, example;
    bool in = false;
    while (std::getline(doc, line)) {
        // The example runs from its heading to the first line starting with "`examples/". Neither
        // of these two lines is kept.
        if (line == "## A complete example")
            in = true;
        else if (in && line.rfind("`examples/", 0) == 0)
            break;
        else if (in)
            example += (line.size() > 4 ? line.substr(4) : "") + "\n";
    }
    ASSERT_TRUE(tl_parse(example, "docs.tl", tl, error)) << error << "\n" << example;
    EXPECT_EQ(tl.layers.size(), 4u);
}

// ---- the program ----

static const std::string quorvane = QV_BINARY_DIR "/quorvane";
// qv_data_dir is called once, when the test program starts, before any test runs.
static const std::string data_dir = qv_data_dir();

// system returns a wait status. Only a normal exit gives its code; otherwise the result is -1.
static int run(const std::string &cmd) {
    int status = system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TlFile, ProgramRejectsBadFileWithStatus1) {
    fs::path dir = temp_dir("tl_program");
    write_file(dir / "bad.tl",
               "length 10\nlayer\ntwirl 0 1 73 none 197\ntwirl 0.5 2 73 none 197\n");
    std::string err = (dir / "err.txt").string();
    // The second record starts at 0.5 s, inside the first one, which ends at 1 s. The program
    // exits with status 1, and its error output, sent to err, holds only this one line.
    EXPECT_EQ(run(quorvane + " --render --timeline " + (dir / "bad.tl").string() + " 2>" + err), 1);
    EXPECT_EQ(read_file(err), "quorvane: " + (dir / "bad.tl").string() +
                                  ":4: record starts at 0.5 s, before the previous record of its "
                                  "layer ends (1 s)\n");
    // Several mistakes: each on its own line after the program's name.
    write_file(dir / "two.tl", "length 10\nlayer\ntwirl 0 1 73 none 197 x=1\ntwirl 1 2 73 none\n");
    EXPECT_EQ(run(quorvane + " --check --timeline " + (dir / "two.tl").string() + " 2>" + err), 1);
    std::string two = (dir / "two.tl").string();
    EXPECT_EQ(read_file(err),
              "quorvane: " + two + ":3: twirl takes no parameters\nquorvane: " + two +
                  ":4: a record is `EFFECT START END A B C [field=value ...]`, with none for a "
                  "bitmap the effect does not use; this one has 4 of the five words after twirl\n");
    // A timeline path that does not exist also gives status 1.
    EXPECT_EQ(run(quorvane + " --timeline " + (dir / "none.tl").string() + " 2>" + err), 1);
    EXPECT_NE(read_file(err).find("cannot read timeline"), std::string::npos);

    // --print-timeline matches the library's printer.
    std::string out = (dir / "builtin.tl").string(), text, error;
    // --print-timeline writes the built-in timeline to standard output. It must match
    // tl_print_builtin in this process.
    ASSERT_EQ(run(quorvane + " --print-timeline >" + out), 0);
    ASSERT_TRUE(tl_print_builtin(text, error));
    EXPECT_EQ(read_file(out), text);
}

// The built-in show and its printed timeline render the same frames.
TEST(TlFile, PrintedBuiltinRendersIdentically) {
    fs::path dir = temp_dir("tl_render");
    std::string file = (dir / "builtin.tl").string();
    ASSERT_EQ(run(quorvane + " --print-timeline >" + file), 0);
    std::string base = quorvane + " --render --fps 60 --data " + data_dir + " --dump -";
    FILE *a = popen((base + " 2>/dev/null").c_str(), "r");
    FILE *b = popen((base + " --timeline " + file + " 2>/dev/null").c_str(), "r");
    ASSERT_TRUE(a && b);
    std::vector<uint8_t> fa(160 * 128 * 4), fb(fa.size());
    long frames = 0, first_difference = -1;
    // Both renders are read one frame at a time, in step. A different read size or different bytes
    // records the index of the frame where the two first differ.
    for (;;) {
        size_t na = fread(fa.data(), 1, fa.size(), a), nb = fread(fb.data(), 1, fb.size(), b);
        if (na != nb || (na && memcmp(fa.data(), fb.data(), na) != 0)) {
            first_difference = frames;
            break;
        }
        // A short read that is equal on both sides ends the loop. frames counts only the whole
        // frames read, and must be 185 s × 60 = 11100.
        if (na < fa.size()) break;
        frames++;
    }
    int sa = pclose(a), sb = pclose(b);
    EXPECT_EQ(first_difference, -1) << "frames differ from frame " << first_difference;
    EXPECT_EQ(frames, 185L * 60);
    EXPECT_TRUE(WIFEXITED(sa) && WIFEXITED(sb));
    EXPECT_EQ(WEXITSTATUS(sa), WEXITSTATUS(sb));
}

TEST(TlFile, ExampleRendersToTheEnd) {
    fs::path dir = temp_dir("tl_example");
    std::string out = (dir / "out.txt").string();
    // No --fps is given. The example's 24 s length gives 1440 frames, which is 60 frames a second.
    int status = run(quorvane + " --render --data " + data_dir +
                     " --timeline " QV_SOURCE_DIR "/examples/library.tl >" + out + " 2>&1");
    std::string report = read_file(out);
    EXPECT_EQ(report.find("Fatal Error"), std::string::npos) << report;
    EXPECT_NE(report.find("1440 Frames rendered"), std::string::npos) << report;
    EXPECT_EQ(status, 0);
}

// ---- warnings ----

static std::vector<std::string> warnings_of(const std::string &text, const std::string &path) {
    TlTimeline tl;
    std::string error;
    EXPECT_TRUE(tl_parse(text, path, tl, error)) << error;
    return tl_warnings(tl);
}

// Set-ups that cannot show anything, each on the line of the record that shows nothing.
TEST(TlFile, WarningsOfRecordsThatShowNothing) {
    std::string saved_datadir = m_datadir;
    // m_datadir is pointed at the real data directory for these checks and restored after the
    // built-in checks below.
    m_datadir = data_dir;
    const struct {
        std::string text;
        std::string warning; // the whole line after "w.tl:"
    } cases[] = {
        {"length 1\nlayer\ntwirl 0 1 74 none 188\nlayer\ncopycon 0 1 188 none 196\n",
         "3: warning: twirl draws palette indices into slot 188, a work slot whose palette "
         "nothing sets, so it shows black (a record of rotozoom, plane3d, zoom, dummy into it "
         "gives it the palette of its picture)"},
        {"length 1\nlayer\nzoom 0 1 5 none 188\nlayer\npaladjust 0 1 188 none none\nlayer\n"
         "copycon 0 1 188 none 196\n",
         "5: warning: paladjust on slot 188, a work slot, which has no loaded palette: its "
         "palette becomes black"},
        {"length 2\nlayer\ntwirl 0 1 74 none 197\ntwirl 1 2 74 none 197\nlayer\n"
         "addclamp 0 1 196 197 196\n",
         "4: warning: nothing reads slot 197 after twirl draws into it, so it never shows (the "
         "frame buffer, slot 196, is what is shown)"},
        {"length 2\nlayer\ncopyadd 0 2 150 none 196\nlayer\nzoom 0 1 5 none 196\n"
         "layer\ntwirl 0.5 1 74 none 196\nlayer\nbgzoom 0 3 1 2 196\n",
         "3: warning: copyadd is hidden: bgzoom on line 9, in a later layer, overwrites every "
         "pixel of slot 196 in each of its frames"},
    };
    // Only the first warning of each case is compared, as the whole line after "w.tl:".
    for (const auto &c : cases) {
        std::vector<std::string> w = warnings_of(c.text, "w.tl");
        ASSERT_GE(w.size(), 1u) << c.text;
        EXPECT_EQ(w[0], "w.tl:" + c.warning);
    }
    // Neither the printed built-in show, nor the examples, nor a file reading all it draws.
    std::string builtin, error;
    ASSERT_TRUE(tl_print_builtin(builtin, error)) << error;
    for (const std::string &w : warnings_of(builtin, "builtin.tl")) ADD_FAILURE() << w;
    // The built-in show and every example must give no warnings; each warning becomes its own
    // failure.
    for (const char *name : {"library", "drift", "pulse", "garden", "tides"}) {
        std::string path = QV_SOURCE_DIR "/examples/" + std::string(name) + ".tl";
        for (const std::string &w : warnings_of(read_file(path), path)) ADD_FAILURE() << w;
    }
    // Every slot drawn here is read later: 188 by fademask, and 198 by blur and then by addclamp
    // into the frame buffer.
    const char *fine = "length 1\n"
                       "layer\nzoom 0 1 5 none 196\n"
                       "layer\nplane3d 0 0.1 167 none 188\ntwirl 0.1 1 74 none 188\n"
                       "layer\nfademask 0 1 188 196 196\n"
                       "layer\nswarm 0 1 none none 198\n"
                       "layer\nblur 0 1 198 none 198\n"
                       "layer\naddclamp 0 1 196 198 196\n";
    for (const std::string &w : warnings_of(fine, "fine.tl")) ADD_FAILURE() << w;
    m_datadir = saved_datadir;

    // The program reports them and plays on; --check says ok; --strict refuses the file.
    fs::path dir = temp_dir("tl_warnings");
    std::string file = (dir / "w.tl").string(), err = (dir / "err.txt").string();
    write_file(file, "length 1\nlayer\ntwirl 0 1 74 none 197\n");
    std::string line = "quorvane: " + file + ":3: warning: nothing reads slot 197";
    // With --check the warning goes to standard error, prefixed with the program's name, and the
    // status is 0.
    EXPECT_EQ(run(quorvane + " --data " + data_dir + " --timeline " + file +
                  " --check >/dev/null 2>" + err),
              0);
    EXPECT_EQ(read_file(err).rfind(line, 0), 0u) << read_file(err);
    // A render also reports the warning and plays on, ending with status 0.
    EXPECT_EQ(run(quorvane + " --data " + data_dir + " --timeline " + file + " --render 2>" + err +
                  " >/dev/null"),
              0);
    EXPECT_EQ(read_file(err).rfind(line, 0), 0u) << read_file(err);
    // --strict turns the same warning into a refusal: the warning is still written, and the status
    // is 1.
    EXPECT_EQ(run(quorvane + " --data " + data_dir + " --timeline " + file +
                  " --check --strict >/dev/null 2>" + err),
              1);
    EXPECT_EQ(read_file(err).rfind(line, 0), 0u) << read_file(err);
}
