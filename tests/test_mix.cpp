// test_mix.cpp: the compositing and palette effects.
#include "qv_test.h"

#include "mix/fade.h"
#include "mix/paladjust.h"
#include "engine/fx_registry.h"
#include "mix/copy.h"
#include "mix/mix.h"
#include "platform/tables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// The frame size that most tests use for every bitmap; FW × FH is 20480 pixel words.
constexpr int FW = 160, FH = 128;

// A depth-18 pixel word from red, green and blue.
constexpr uint32_t px(uint32_t r, uint32_t g, uint32_t b) {
    // Red goes in byte 1, green in byte 2 and blue in byte 3, and byte 0 stays 0. For example,
    // px(1, 2, 3) is 0x03020100. channel() below reads the same bytes back with k = 1, 2 and 3.
    return r << 8 | g << 16 | b << 24;
}
uint32_t channel(uint32_t word, int k) {
    // Shifting by 8 × k picks byte k of the word, so k = 1 is red, 2 is green and 3 is blue, as px
    // packs them.
    return (word >> (8 * k)) & 255;
}

void fill(const TestBitmap &b, uint32_t word) {
    // The pixels are written as width × height 32-bit words, so this is meant for depth-18
    // bitmaps.
    for (int i = 0; i < b->width * b->height; i++) b.words()[i] = word;
}

// Deterministic varied pixels with channels in 0..63 (byte 0 varied too).
void noise(const TestBitmap &b, uint32_t seed) {
    // Each pixel advances a linear congruential step, so the same seed always gives the same
    // picture.
    for (int i = 0; i < b->width * b->height; i++) {
        seed = seed * 1103515245u + 12345u;
        // At depth 18 the 0x3f mask keeps every byte, byte 0 included, within 0..63. At depth 8,
        // bits 16..23 of the state become the palette index.
        if (b->depth == 18)
            b.words()[i] = (seed >> 3) & 0x3f3f3f3fu;
        else
            b->pixels[i] = (uint8_t)(seed >> 16);
    }
}

// A depth-8 picture whose palette entry i is (i % 64, (i / 4) % 64, 63 - i % 64).
void ramp_palette(const TestBitmap &b) {
    for (int i = 0; i < 256; i++) {
        // For example, i = 70 gives the entry (6, 17, 57). Byte 0 of each entry is 0 because px
        // leaves it clear.
        uint32_t e = px(i % 64, (i / 4) % 64, 63 - i % 64);
        // Both the working palette and the master palette get the entry, at 4 bytes per entry, so
        // 1024 bytes each. Palette adjust reads the master palette, and the copy effects read the
        // working one.
        memcpy(b->palette + i * 4, &e, 4);
        memcpy(b->master_palette + i * 4, &e, 4);
    }
}
uint32_t entry(const TestBitmap &b, int i) {
    // memcpy reads the 4 palette bytes as one word in px layout without assuming the palette is
    // aligned for uint32_t.
    uint32_t e;
    memcpy(&e, b->palette + i * 4, 4);
    return e;
}

std::vector<uint32_t> words_of(const TestBitmap &b) {
    // Taking a copy of all the pixel words lets two bitmaps be compared with a single EXPECT_EQ
    // that reports the first difference.
    return std::vector<uint32_t>(b.words(), b.words() + b->width * b->height);
}

CopyParams rect(int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t dx0, int32_t dy0,
                int32_t dx1, int32_t dy1) {
    // Value-initialisation zeroes every other field: the moves, the weights and the wave settings.
    // Only the source and destination corners are set below.
    CopyParams p{};
    p.src_x0 = sx0, p.src_y0 = sy0, p.src_x1 = sx1, p.src_y1 = sy1;
    p.dst_x0 = dx0, p.dst_y0 = dy0, p.dst_x1 = dx1, p.dst_y1 = dy1;
    return p;
}

// The blocks of the built-in show that the tests name.
// clang-format off
const CopyParams XBLOCK1 = {0, 0, 127, 127, 16, 0, 159, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Only one field differs from XBLOCK1. As the MixWeight cases show, this gives block 2 a weight
// that ramps to 0.5 at progress 0.5, where block 1 stays at weight 0.
const CopyParams XBLOCK2 = {0, 0, 127, 127, 16, 0, 159, 127, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
// The tall source, 1729 rows, scrolls down by up to 864 rows. At progress 0.5, copy_rect starts at
// source row 432.
const CopyParams XBLOCK3 = {0, 0, 159, 1728, 0, 0, 159, 127, 0, 864, 0, 0, -1, 0, 2, 0.25f, 0, 0};
// The source start moves by (-319, -639). This drives it negative, so copy_rect moves the
// destination instead; see the "both starts negative" case.
const CopyParams XBLOCK7 = {175, 511, 335, 639, 0, 0, 159, 127, -319, -639, 0, 0, -1, 0, 2, 0.25f, 0, 0};
// Source rows start at 950 and move by up to 777.6 rows. This is truncated per frame, as
// CopyAdd.ScrollClipsAtThePicturesEnd traces.
const CopyParams ADDBLOCK1 = {0, 950, 159, 1728, 0, 0, 159, 127, 0, 777.6f, 0, 0, 0, 0, 0, 0, 0, 0};
// The whole frame goes onto the same spot, with no move and weight fields all 0.
const CopyParams WHOLE = {0, 0, 159, 127, 0, 0, 159, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// At elapsed 0 this block's weight is 0, so Copytrans leaves the frame unchanged; see the
// CopyTrans cases.
const CopyParams TBLOCK1 = {0, 0, 159, 127, 0, 0, 159, 127, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
// At elapsed 0 the weight is the full 1, so Copytrans adds each palette entry unscaled.
const CopyParams TBLOCK2 = {0, 0, 159, 127, 0, 0, 159, 127, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0};
// The 16 source rows 56..71 go into the 17 destination rows 111..127, so copy_rect draws 16 rows.
// The weight is 0 + 0.3 × progress, which is 0.15 at progress 0.5.
const CopyParams TBLOCK3 = {0, 56, 159, 71, 0, 111, 159, 127, 0, 0, 0, 0, 0, 0.3f, 0, 0, 0, 0};
// The weight is 0.3 + 0.7 × progress, which reaches exactly 1.0 at progress 1.
const CopyParams TBLOCK4 = {0, 56, 159, 71, 0, 111, 159, 127, 0, 0, 0, 0, 0.3f, 0.7f, 0, 0, 0, 0};
// clang-format on
FadeMaskParams FADE_BLOCK1 = {13.0f, 223.0f, 45.0f, 24.0f};

void *handle(const CopyParams &p) {
    // The copy effects take their parameters as an untyped state pointer. This passes the block's
    // address, casting away const, exactly as init would return it.
    return (void *)&p;
}

// ---- adding with clamping and the other whole-frame combines ----

struct CombineCase {
    // The name is shown by SCOPED_TRACE when an assertion fails.
    const char *name;
    // The combine under test, called with a null state.
    fx_render_fn fx;
    // a and b fill the two sources; expected is the word every destination pixel must hold.
    uint32_t a, b, expected;
};

TEST(Combine, ChannelArithmeticOverTheWholeFrame) {
    // Each channel is 6 bits wide. Clamped adds stop at 63: 40 + 24 = 64 gives 63. Wrapping adds
    // keep the result mod 64: 40 + 30 = 70 gives 6. Wrapping subtraction borrows across the whole
    // word: 0 - 1 in red gives 63 in every channel. Mix 3:1 truncates, giving 3 × 63 / 4 = 47 and
    // 63 / 4 = 15. Mix 1:1 gives (63 + 0) / 2 = 31 and (20 + 21) / 2 = 20.
    const CombineCase cases[] = {
        {"add 20+30, 40+24 clamps, 63+63", fx_addclamp_render, px(20, 40, 63), px(30, 24, 63),
         px(50, 63, 63)},
        {"add 40+23 reaches 63 exactly", fx_addclamp_render, px(40, 0, 1), px(23, 0, 0),
         px(63, 0, 1)},
        {"subtract without borrow", fx_subwrap_render, px(10, 20, 30), px(5, 5, 5), px(5, 15, 25)},
        {"subtract equal gives black", fx_subwrap_render, px(33, 2, 63), px(33, 2, 63), 0},
        {"black minus red 1 borrows through", fx_subwrap_render, 0, px(1, 0, 0), px(63, 63, 63)},
        {"add wraps modulo 64", fx_addwrap_render, px(40, 63, 5), px(30, 1, 0), px(6, 0, 5)},
        {"subtract clamps and borrows", fx_subclamp_render, px(10, 10, 10), px(20, 5, 5),
         px(0, 4, 5)},
        {"subtract clamped, no borrow", fx_subclamp_render, px(10, 10, 10), px(5, 5, 5),
         px(5, 5, 5)},
        {"mix 3:1", fx_mix25_render, px(63, 0, 20), px(0, 63, 20), px(47, 15, 20)},
        {"mix 1:1", fx_mix50_render, px(63, 1, 20), px(0, 0, 21), px(31, 0, 20)},
    };
    for (const CombineCase &t : cases) {
        SCOPED_TRACE(t.name);
        // Fresh bitmaps for each case, so no result leaks from one case into the next.
        TestBitmap a(FW, FH, 18), b(FW, FH, 18), c(FW, FH, 18);
        fill(a, t.a);
        fill(b, t.b);
        // Elapsed 0 of duration 1; these combines are expected to give the same result at any
        // progress.
        t.fx(nullptr, a, b, c, 0, 1);
        for (int i = 0; i < FW * FH; i++) ASSERT_EQ(c.words()[i], t.expected) << "pixel " << i;
    }
}

TEST(Combine, InPlaceEqualsSeparateDestination) {
    // Each combine runs once into a separate destination and once with A as its own destination.
    // Equal results show that every output pixel depends only on input pixels that have not yet
    // been overwritten.
    for (fx_render_fn fx : {fx_addclamp_render, fx_subwrap_render, fx_addwrap_render,
                            fx_subclamp_render, fx_mix25_render, fx_mix50_render}) {
        TestBitmap a(FW, FH, 18), b(FW, FH, 18), c(FW, FH, 18);
        noise(a, 1);
        noise(b, 2);
        fx(nullptr, a, b, c, 0, 1);
        fx(nullptr, a, b, a, 0, 1);
        EXPECT_EQ(words_of(a), words_of(c));
    }
}

TEST(Combine, Mix25TakesAnySizeWithEqualWidths) {
    // The mix-25 combine is not tied to the 160 × 128 frame: 320 × 200 = 64000 words are all
    // checked.
    TestBitmap a(320, 200, 18), b(320, 200, 18), c(320, 200, 18);
    // B is left as constructed; the expected 47 = 3 × 63 / 4 holds with B black.
    fill(a, px(63, 63, 63));
    fx_mix25_render(nullptr, a, b, c, 0, 1);
    for (int i = 0; i < 64000; i++) ASSERT_EQ(c.words()[i], px(47, 47, 47));
}

struct SizeCase {
    // The width, height and depth of bitmaps A, B and the destination, in that order.
    int aw, ah, ad, bw, bh, bd, cw, ch, cd;
    const char *message; // null: no error
};

void expect_cases(fx_render_fn fx, const SizeCase *cases, size_t n) {
    // Each case gets fresh bitmaps. A null message means the call must return normally.
    for (size_t i = 0; i < n; i++) {
        const SizeCase &t = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        TestBitmap a(t.aw, t.ah, t.ad), b(t.bw, t.bh, t.bd), c(t.cw, t.ch, t.cd);
        if (t.message)
            EXPECT_FATAL(fx(nullptr, a, b, c, 0, 1), t.message);
        else
            fx(nullptr, a, b, c, 0, 1);
    }
}

TEST(Combine, FatalMessages) {
    // The messages are compared exactly as they stand, spelling included. The two constants differ
    // in more than their subject word.
    const char *SIZE = "Add combine, wrong bitmapsize!", *DEPTH = "Add combinde, wrong depth!";
    // These cases also show the order of the checks: a case wrong in both size and depth reports
    // the size. The last case has 200 and 300 rows, which is enough, because only 20480 words are
    // walked.
    const SizeCase add[] = {
        {128, 128, 18, 160, 128, 18, 160, 128, 18, SIZE},
        {160, 128, 18, 128, 128, 18, 160, 128, 18, SIZE},
        {160, 128, 18, 160, 128, 18, 128, 128, 18, SIZE},
        {128, 128, 8, 160, 128, 18, 160, 128, 18, SIZE}, // size comes first
        {160, 128, 8, 160, 128, 18, 160, 128, 18, DEPTH},
        {160, 128, 18, 160, 128, 8, 160, 128, 18, DEPTH},
        {160, 128, 18, 160, 128, 18, 160, 128, 8, DEPTH},
        // 20480 words are always walked: fewer rows would be read or written past the end.
        {160, 100, 18, 160, 128, 18, 160, 128, 18, SIZE},
        {160, 128, 18, 160, 127, 18, 160, 128, 18, SIZE},
        {160, 128, 18, 160, 128, 18, 160, 1, 18, SIZE},
        {160, 200, 18, 160, 128, 18, 160, 300, 18, nullptr},
    };
    // The four add and subtract combines all report under the "Add combine" wording, so one table
    // serves them all.
    for (fx_render_fn fx :
         {fx_addclamp_render, fx_subwrap_render, fx_addwrap_render, fx_subclamp_render})
        expect_cases(fx, add, std::size(add));

    // Mix 1:1 has the same rules as the add combines, but its own message prefix.
    const SizeCase mix50[] = {
        {128, 128, 18, 160, 128, 18, 160, 128, 18, "50p combine, wrong bitmapsize!"},
        {160, 128, 18, 160, 128, 18, 160, 128, 8, "50p combinde, wrong depth!"},
        {160, 128, 18, 160, 10, 18, 160, 128, 18, "50p combine, wrong bitmapsize!"},
    };
    expect_cases(fx_mix50_render, mix50, std::size(mix50));

    // Mix 3:1 needs only equal widths and at least A's rows in B and the destination, so the last
    // case, with more rows, passes.
    const SizeCase mix25[] = {
        {100, 10, 18, 99, 10, 18, 100, 10, 18, "25p combine, wrong bitmapsize!"},
        {100, 10, 18, 100, 10, 18, 99, 10, 18, "25p combine, wrong bitmapsize!"},
        {100, 10, 8, 100, 10, 18, 100, 10, 18, "25p combinde, wrong depth!"},
        {100, 10, 18, 100, 10, 18, 100, 10, 8, "25p combinde, wrong depth!"},
        // A's rows are walked in B and the destination as well.
        {100, 10, 18, 100, 9, 18, 100, 10, 18, "25p combine, wrong bitmapsize!"},
        {100, 10, 18, 100, 10, 18, 100, 9, 18, "25p combine, wrong bitmapsize!"},
        {100, 10, 18, 100, 11, 18, 100, 12, 18, nullptr},
    };
    expect_cases(fx_mix25_render, mix25, std::size(mix25));

    TestBitmap f(FW, FH, 18);
    // A null bitmap in any position is reported before any size or depth check could read it.
    EXPECT_FATAL(fx_addclamp_render(nullptr, f, nullptr, f, 0, 1), "Add combine, bitmap missing!");
    EXPECT_FATAL(fx_mix25_render(nullptr, nullptr, f, f, 0, 1), "25p combine, bitmap missing!");
}

// ---- simple blur ----

TEST(Blur, SinglePixelSpreadsUpAndRight) {
    TestBitmap a(FW, FH, 18), c(FW, FH, 18);
    // A single grey pixel at column 10, row 5 of an otherwise black picture.
    a.words()[5 * FW + 10] = px(40, 40, 40);
    fx_blur_render(nullptr, a, nullptr, c, 0, 1);
    for (int y = 0; y < FH; y++)
        for (int x = 0; x < FW; x++) {
            // The pixel reaches the output at its own place, one column to the right, one row up,
            // and both together. Each copy gets a quarter, 40 / 4 = 10.
            bool lit = (y == 4 || y == 5) && (x == 10 || x == 11);
            ASSERT_EQ(c.words()[y * FW + x], lit ? px(10, 10, 10) : 0) << x << "," << y;
        }
}

TEST(Blur, UniformPictureAndBlackEdges) {
    // Widths of 160, 13 and 1 exercise the left edge at a width other than the frame's.
    for (int w : {FW, 13, 1}) {
        SCOPED_TRACE(w);
        const int h = 9;
        TestBitmap a(w, h, 18), c(w, h, 18);
        fill(a, px(33, 63, 1));
        // The destination starts non-black, so the black edge rows prove they were written.
        fill(c, 0x01010101u);
        fx_blur_render(nullptr, a, nullptr, c, 0, 1);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint32_t expected = px(33, 63, 1);
                // In column 0 two of the four taps fall off the left edge. The values fit a sum
                // divided once: 2 × 63 / 4 = 31 and 2 × 33 / 4 = 16. Summing each quarter
                // separately would give 30 instead.
                if (x == 0) expected = px(16, 31, 0);
                // The top and bottom rows are written black, whatever the picture holds.
                if (y == 0 || y == h - 1) expected = 0;
                ASSERT_EQ(c.words()[y * w + x], expected) << x << "," << y;
            }
    }
}

TEST(Blur, InPlaceEqualsSeparateDestination) {
    for (int w : {FW, 13, 3}) {
        TestBitmap a(w, 20, 18), c(w, 20, 18);
        noise(a, 7);
        fx_blur_render(nullptr, a, nullptr, c, 0, 1);
        // A is also passed as B here; the in-place result must still match the separate one.
        fx_blur_render(nullptr, a, a, a, 0, 1);
        EXPECT_EQ(words_of(a), words_of(c)) << w;
    }
}

TEST(Blur, TwoRowsGiveBlack) {
    // With two rows, both are edge rows, so the whole output is black.
    TestBitmap a(10, 2, 18), c(10, 2, 18);
    fill(a, px(63, 63, 63));
    fill(c, px(1, 1, 1));
    fx_blur_render(nullptr, a, nullptr, c, 0, 1);
    EXPECT_EQ(words_of(c), std::vector<uint32_t>(20, 0));
}

TEST(Blur, FatalMessages) {
    // Size is checked before depth: a depth-8 A with a 128-wide destination still reports size.
    // The destination needs A's width and at least A's rows, and at least two rows.
    const SizeCase cases[] = {
        {160, 128, 18, 1, 1, 18, 128, 128, 18, "Simpleblur wrong bitmapsize"},
        {160, 128, 8, 1, 1, 18, 128, 128, 8, "Simpleblur wrong bitmapsize"},
        {160, 128, 8, 1, 1, 18, 160, 128, 8, "simpleblur, wrong depth!"},
        {160, 128, 18, 1, 1, 18, 160, 128, 8, "simpleblur, wrong depth!"},
        // The destination receives A's rows (at least two).
        {160, 128, 18, 1, 1, 18, 160, 127, 18, "Simpleblur wrong bitmapsize"},
        {160, 1, 18, 1, 1, 18, 160, 1, 18, "Simpleblur wrong bitmapsize"},
        {160, 1, 18, 1, 1, 18, 160, 2, 18, nullptr},
        {160, 100, 18, 1, 1, 18, 160, 128, 18, nullptr},
    };
    expect_cases(fx_blur_render, cases, std::size(cases));
    TestBitmap f(FW, FH, 18);
    // A missing destination is reported with its own message.
    EXPECT_FATAL(fx_blur_render(nullptr, f, f, nullptr, 0, 1), "Simpleblur, bitmap missing");
}

// ---- fade mask and shade mask ----

TEST(FadeMask, ProgressZeroIsAlmostB) {
    // Each fade-mask test calls Init_Tabs before rendering. The table check further down reads
    // scale_table after it.
    Init_Tabs();
    TestBitmap a(FW, FH, 18), b(FW, FH, 18);
    fill(a, px(0, 63, 20) | 0x11);
    fill(b, px(63, 0, 20) | 0x55);
    // Elapsed 0 draws mask level 254 everywhere, as ShadeMask.ProgressZeroIs254 shows. Red going 0
    // to 63 gives trunc(63 × 254 / 256) = 62, and green going 63 to 0 gives 1. Rendering in place
    // into B keeps B's byte 0 of 0x55.
    fx_fademask_render(&FADE_BLOCK1, a, b, b, 0, 20000000);
    for (int i = 0; i < FW * FH; i++) ASSERT_EQ(b.words()[i], px(62, 1, 20) | 0x55) << i;
}

TEST(FadeMask, PaletteSourceMatchesDirectColourAndInPlaceMatchesSeparate) {
    Init_Tabs();
    TestBitmap pic(FW, FH, 8), a(FW, FH, 18), b(FW, FH, 18);
    ramp_palette(pic);
    noise(pic, 3);
    noise(b, 4);
    // The depth-18 A holds the very palette entries that the depth-8 picture's indices select.
    for (int i = 0; i < FW * FH; i++) a.words()[i] = entry(pic, pic->pixels[i]);
    for (int32_t elapsed : {5000000, 10000000, 13700000}) {
        TestBitmap c18(FW, FH, 18), c8(FW, FH, 18), inplace(FW, FH, 18);
        // The in-place destination starts as a copy of B, 4 bytes per pixel.
        memcpy(inplace->pixels, b->pixels, FW * FH * 4);
        fx_fademask_render(&FADE_BLOCK1, a, b, c18, elapsed, 20000000);
        fx_fademask_render(&FADE_BLOCK1, pic, b, c8, elapsed, 20000000);
        fx_fademask_render(&FADE_BLOCK1, pic, inplace, inplace, elapsed, 20000000);
        std::vector<uint32_t> expected = words_of(c18);
        // The separate destinations start black: their byte 0 stays 0.
        for (uint32_t &w : expected) EXPECT_EQ(w & 0xff, 0u);
        EXPECT_EQ(words_of(c8), expected);
        for (int i = 0; i < FW * FH; i++)
            ASSERT_EQ(inplace.words()[i], expected[i] | (b.words()[i] & 0xff)) << i;
    }
}

TEST(ShadeMask, ProgressZeroIs254) {
    // A and B are null; the shade mask draws into an 8-bit destination only.
    TestBitmap c(FW, FH, 8);
    fx_shademask_render(&FADE_BLOCK1, nullptr, nullptr, c, 0, 1000);
    for (int i = 0; i < FW * FH; i++) ASSERT_EQ(c->pixels[i], 254) << i;
}

// The shade mask draws the level that the fade mask selects per pixel: black
// A blended into B of 63 gives trunc(63 x level / 256).
TEST(ShadeMask, MatchesTheFadeMaskLevels) {
    Init_Tabs();
    for (int32_t elapsed : {3000000, 10000000, 17000000}) {
        TestBitmap shade(FW, FH, 8), a(FW, FH, 18), b(FW, FH, 18);
        fill(b, px(63, 63, 63));
        fx_shademask_render(&FADE_BLOCK1, nullptr, nullptr, shade, elapsed, 20000000);
        fx_fademask_render(&FADE_BLOCK1, a, b, b, elapsed, 20000000);
        // The levels that occur are recorded, so a mask that happened to be uniform could not pass
        // the comparison trivially.
        int distinct[256] = {};
        for (int i = 0; i < FW * FH; i++) {
            uint32_t level = shade->pixels[i];
            distinct[level] = 1;
            // With A black and B at 63, the fade result in each channel is 63 × level / 256,
            // truncated. For example, level 128 gives 31.
            ASSERT_EQ(b.words()[i], px(63 * level / 256, 63 * level / 256, 63 * level / 256)) << i;
        }
        int levels = 0;
        for (int d : distinct) levels += d;
        EXPECT_GT(levels, 10) << "the mask should vary at " << elapsed;
    }
}

// Channels above 63 and a tall, narrow frame (the edge levels overshoot past
// 0 and 255 row by row) must keep every lookup inside the 64 KB table.
TEST(FadeMask, OutOfRangeChannelsStayInsideTheTable) {
    Init_Tabs();
    const int w = 4, h = 3000;
    TestBitmap a(w, h, 18), b(w, h, 18), c(w, h, 18), shade(w, h, 8);
    // Channels of 255 and 200 lie outside 0..63. Byte 0 of A is set as well, but only bytes 1..3
    // are compared.
    fill(a, px(255, 0, 200) | 0x77);
    fill(b, px(0, 255, 60));
    fx_fademask_render(&FADE_BLOCK1, a, b, c, 6000000, 20000000);
    fx_shademask_render(&FADE_BLOCK1, nullptr, nullptr, shade, 6000000, 20000000);
    bool row0 = false, row255 = false;
    for (int i = 0; i < w * h; i++) {
        uint32_t row = shade->pixels[i];
        row0 |= row == 0, row255 |= row == 255;
        for (int k = 1; k <= 3; k++) {
            uint32_t ak = channel(a.words()[i], k), bk = channel(b.words()[i], k);
            // The 16-bit mask wraps negative differences into the table. With row 0, A of 255 and
            // B of 0, the index is 128 - 255, which wraps to 65409. Row 255 with B of 255 and A of
            // 0 gives 65280 + 383 = 65663, which is masked to 127.
            uint32_t index = (row * 256 + 128 + bk - ak) & 0xffff;
            // The channel is A plus the table entry, kept to 8 bits.
            ASSERT_EQ(channel(c.words()[i], k), (ak + (uint32_t)scale_table[index]) & 255) << i;
        }
    }
    // Without both end rows the case would not reach the table's extremes that the mask is meant
    // to exercise.
    EXPECT_TRUE(row0 && row255) << "the case should reach both end rows of the table";
}

TEST(FadeMask, FatalMessages) {
    const char *DEPTH = "fadem all sourcepic1 and destpic must be 18bit";
    const char *SIZE = "fadem all pics must have the same size";
    // B and the destination must be 18-bit, while A may be 8-bit. Depth is checked before size. An
    // 8-bit A still needs the same width and height as the others.
    const SizeCase cases[] = {
        {160, 128, 18, 160, 128, 8, 160, 128, 18, DEPTH},
        {160, 128, 18, 160, 128, 18, 160, 128, 8, DEPTH},
        {160, 128, 18, 128, 128, 8, 160, 128, 18, DEPTH}, // depth comes first
        {128, 128, 18, 160, 128, 18, 160, 128, 18, SIZE},
        {160, 128, 8, 160, 128, 18, 160, 100, 18, SIZE},
        {160, 100, 8, 160, 128, 18, 160, 128, 18, SIZE},
        {160, 128, 8, 160, 128, 18, 160, 128, 18, nullptr},
    };
    // This repeats expect_cases by hand because the fade mask needs FADE_BLOCK1 as its state, not
    // a null pointer.
    for (size_t i = 0; i < std::size(cases); i++) {
        const SizeCase &t = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        TestBitmap a(t.aw, t.ah, t.ad), b(t.bw, t.bh, t.bd), c(t.cw, t.ch, t.cd);
        if (t.message)
            EXPECT_FATAL(fx_fademask_render(&FADE_BLOCK1, a, b, c, 0, 1), t.message);
        else
            fx_fademask_render(&FADE_BLOCK1, a, b, c, 0, 1);
    }
    TestBitmap f(FW, FH, 18);
    // The shade mask rejects a direct-colour destination.
    EXPECT_FATAL(fx_shademask_render(&FADE_BLOCK1, nullptr, nullptr, f, 0, 1),
                 "shadem dest pic1 must be 8bit!!");
    EXPECT_FATAL(fx_fademask_render(&FADE_BLOCK1, nullptr, f, f, 0, 1), "fadem, bitmap missing");
    // Init hands back the parameter block it was given, to be passed on as the render state.
    EXPECT_EQ(fx_fademask.init(&FADE_BLOCK1, nullptr, nullptr, 1), &FADE_BLOCK1);
}

// ---- palette adjust ----

TEST(PalAdjust, ScalesTheMasterPaletteWithTruncation) {
    // Each block gives the start and end brightness. Progress is elapsed / duration, held to 0..1,
    // and each palette byte becomes master × factor / 256, truncated. Halfway through {0, 1} the
    // factor is 128, so 63 gives 31 and 1 gives 0. At the end of {0, 0.8} the factor is 204, so 63
    // gives 50.
    PalAdjustParams in = {0.0f, 1.0f}, out = {1.0f, 0.0f}, in80 = {0.0f, 0.8f};
    struct Case {
        const char *name;
        PalAdjustParams *p;
        int32_t elapsed, duration;
        uint8_t master, expected;
    } cases[] = {
        {"fade-in at 0 is black", &in, 0, 1000000, 63, 0},
        {"fade-in halfway halves, truncating", &in, 500000, 1000000, 63, 31},
        {"1 at factor 128 gives 0", &in, 500000, 1000000, 1, 0},
        {"fade-out at 0 is the master", &out, 0, 1000000, 63, 63},
        {"0.8 gives factor 204", &in80, 2000000, 2000000, 63, 50},
        {"late frames clamp to progress 1", &in80, 2500000, 2000000, 63, 50},
        {"negative elapsed is progress 0", &out, -5, 2000000, 63, 63},
        {"byte 0 is scaled too", &in, 500000, 1000000, 10, 5},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        TestBitmap pic(4, 4, 8);
        // Setting every master byte to one value makes every palette byte, byte 0 included, expect
        // the same result.
        memset(pic->master_palette, t.master, 1024);
        // The working palette starts at 99 so that every byte is proven to be overwritten.
        memset(pic->palette, 99, 1024);
        fx_paladjust_render(t.p, pic, nullptr, nullptr, t.elapsed, t.duration);
        for (int i = 0; i < 1024; i++) ASSERT_EQ(pic->palette[i], t.expected) << i;
        EXPECT_EQ(pic->pixels[0], 0); // pixels are never touched
    }
}

TEST(PalAdjust, FatalMessages) {
    PalAdjustParams same = {1.0f, 1.0f};
    TestBitmap f(FW, FH, 18);
    // Only palette pictures can be adjusted; a depth-18 picture is fatal.
    EXPECT_FATAL(fx_paladjust_render(&same, f, nullptr, nullptr, 0, 1),
                 "paladjust: you may only use this with clut pics");
    EXPECT_FATAL(fx_paladjust_render(&same, nullptr, nullptr, nullptr, 0, 1),
                 "paladjust: bitmap missing");
}

// ---- copy_rect and mix_weight ----

TEST(CopyRect, PlacementAndClipping) {
    // A start of INT32_MAX moved by 3e9 must not wrap into a small column. The result keeps sx0 at
    // INT32_MAX with cols -1, so nothing is drawn.
    CopyParams huge = rect(INT32_MAX, 0, INT32_MAX, 10, 0, 0, 159, 127);
    huge.src_move_x = 3e9f;
    CopyParams far_left = rect(INT32_MIN, 0, INT32_MIN + 300, 10, 0, 0, 159, 127);
    // The source ends at column 4, before its start at 5, which gives zero columns.
    CopyParams back_to_front = rect(5, 0, 4, 10, 0, 0, 159, 127);
    CopyParams nan_move = rect(0, 0, 9, 9, 0, 0, 9, 9);
    nan_move.src_move_x = NAN;
    CopyParams dst_moves = rect(0, 0, 63, 63, 10, 10, 73, 73);
    // At progress 1 the destination start is 10 - 40 = -30. The first 30 source columns are
    // skipped and 64 - 30 = 34 remain, starting at frame column 0.
    dst_moves.dst_move_x = -40.0f, dst_moves.dst_move_y = 200.0f;
    struct Case {
        const char *name;
        const CopyParams *p;
        int32_t sw, sh;
        float progress;
        CopyRect expected;
    } cases[] = {
        {"credit picture at column 16", &XBLOCK1, 128, 128, 0.0f, {0, 0, 16, 0, 128, 128}},
        {"scroller moved trunc(0.5 x 864) rows",
         &XBLOCK3,
         160,
         1729,
         0.5f,
         {0, 432, 0, 0, 160, 128}},
        {"negative source start moves the destination",
         &XBLOCK7,
         336,
         640,
         0.75f,
         {0, 32, 64, 0, 96, 128}},
        {"both starts negative", &XBLOCK7, 336, 640, 0.9f, {0, 0, 112, 64, 48, 64}},
        {"end position: no rows left", &XBLOCK7, 336, 640, 1.0f, {0, 0, 144, 128, 16, 0}},
        {"strip of 16 rows into 17", &TBLOCK3, 160, 128, 0.3f, {0, 56, 0, 111, 160, 16}},
        {"smaller picture", &WHOLE, 50, 20, 0.0f, {0, 0, 0, 0, 50, 20}},
        {"destination moves off the top left", &dst_moves, 64, 64, 1.0f, {30, 0, 0, 210, 34, -1}},
        {"ends before it starts", &back_to_front, 160, 128, 0.0f, {5, 0, 0, 0, 0, 11}},
        {"huge start and move do not overflow",
         &huge,
         160,
         128,
         1.0f,
         {INT32_MAX, 0, 0, 0, -1, 11}},
        {"far left start does not overflow",
         &far_left,
         160,
         128,
         0.0f,
         {0, 0, INT32_MAX, 0, -1, 11}},
        {"NaN move counts as 0", &nan_move, 10, 10, 1.0f, {0, 0, 0, 0, 10, 10}},
        {"empty source", &WHOLE, 0, 0, 0.0f, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        // The arguments are the block, the source size, the 160 × 128 frame size and the progress.
        // Only the six placement fields are compared.
        CopyRect r = copy_rect(t.p, t.sw, t.sh, FW, FH, t.progress);
        EXPECT_EQ(r.sx0, t.expected.sx0);
        EXPECT_EQ(r.sy0, t.expected.sy0);
        EXPECT_EQ(r.dx0, t.expected.dx0);
        EXPECT_EQ(r.dy0, t.expected.dy0);
        EXPECT_EQ(r.cols, t.expected.cols);
        EXPECT_EQ(r.rows, t.expected.rows);
    }
}

TEST(MixWeight, RampsWavesAndClamps) {
    // Block 1's weight is 0 at any progress.
    EXPECT_EQ(mix_weight(&XBLOCK1, 123456, 0.7f), 0.0f);
    EXPECT_EQ(mix_weight(&XBLOCK2, 500000, 0.5f), 0.5f);
    // Progress past 1 weighs the same as progress 1.
    EXPECT_EQ(mix_weight(&XBLOCK2, 500000, 1.5f), 1.0f); // late frame
    EXPECT_EQ(mix_weight(&XBLOCK3, 0, 0.0f), 0.0f);
    // Block 3's weight follows a wave: 0 at the start, its peak at progress 0.05 and 0 again at
    // 0.15.
    EXPECT_GT(mix_weight(&XBLOCK3, 1000000, 0.05f), 0.9999f); // sine peak: A alone
    EXPECT_EQ(mix_weight(&XBLOCK3, 3000000, 0.15f), 0.0f);
    // A linear weight, 0 + 0.3 × 0.5, which must compare equal to 0.15f exactly.
    EXPECT_EQ(mix_weight(&TBLOCK3, 0, 0.5f), 0.15f);
    EXPECT_EQ(mix_weight(&TBLOCK4, 0, 1.0f), 1.0f); // 0.3 + 0.7 is exactly 1
}

// ---- crossfade scrollers ----

struct XScrollFixture : testing::Test {
    // Both sources keep their pixels at index 0, so every pixel reads palette entry 0 of its
    // picture.
    TestBitmap a{128, 128, 8}, b{128, 128, 8}, frame{FW, FH, 18};
    void SetUp() override {
        for (int i = 0; i < 256; i++) {
            // Every entry gets the same colour, so the results do not depend on the pixel indices.
            uint32_t ea = px(63, 0, 30), eb = px(63, 20, 0);
            memcpy(a->palette + i * 4, &ea, 4);
            memcpy(b->palette + i * 4, &eb, 4);
        }
        // The frame starts at px(1, 2, 3), so drawn pixels show the addition and undrawn ones show
        // it is unchanged.
        fill(frame, px(1, 2, 3));
    }
};

TEST_F(XScrollFixture, BlockOneShowsBAloneInsideTheRectangle) {
    // At weight 0 only B is drawn, added to the frame: red 63 + 1 saturates to 63, green is 20 + 2
    // = 22 and blue 0 + 3 = 3. The 128 drawn columns are 16..143.
    fx_xscroll_render(handle(XBLOCK1), a, b, frame, 400000, 1000000);
    for (int y = 0; y < FH; y++)
        for (int x = 0; x < FW; x++) {
            uint32_t expected = x >= 16 && x < 144 ? px(63, 22, 3) : px(1, 2, 3);
            ASSERT_EQ(frame.words()[y * FW + x], expected) << x << "," << y;
        }
}

TEST_F(XScrollFixture, BlockTwoHalfwayMixesHalfOfEachAndSaturates) {
    // 31 + 31 + 1 red, 0 + 10 + 2 green, 15 + 0 + 3 blue.
    fx_xscroll_render(handle(XBLOCK2), a, b, frame, 500000, 1000000);
    EXPECT_EQ(frame.words()[16], px(63, 12, 18));
    // Refilling the frame with 40s: green becomes 10 + 40 = 50 and blue 15 + 40 = 55, while red
    // saturates.
    fill(frame, px(40, 40, 40));
    fx_xscroll_render(handle(XBLOCK2), a, b, frame, 500000, 1000000);
    EXPECT_EQ(frame.words()[16], px(63, 50, 55));
}

TEST(XScroll, NegativeSourceStartEntersFromTheTopLeft) {
    TestBitmap a(336, 640, 8), b(336, 640, 8), frame(FW, FH, 18);
    ramp_palette(a);
    ramp_palette(b);
    for (int y = 0; y < 640; y++)
        for (int x = 0; x < 336; x++)
            a->pixels[y * 336 + x] = b->pixels[y * 336 + x] = (x + y) & 63;
    // Frame blue is 63, so blue saturates to 63 in every drawn pixel.
    fill(frame, px(0, 0, 63));
    // Progress 0.9 (elapsed 11.7 s of 13 s): the picture's top-left corner is at (112, 64).
    fx_xscroll_render(handle(XBLOCK7), a, b, frame, 11700000, 13000000);
    for (int y = 0; y < FH; y++)
        for (int x = 0; x < FW; x++) {
            uint32_t expected = px(0, 0, 63);
            if (x >= 112 && y >= 64) {
                // The frame pixel (x, y) shows picture pixel (x - 112, y - 64), whose index is the
                // sum of those two, masked to 63.
                int i = (x - 112 + y - 64) & 63;
                uint32_t e = entry(a, i);
                // Palette entries can reach 63 in red and green, so each sum saturates at 63
                // there.
                expected = px(std::min<uint32_t>(channel(e, 1), 63),
                              std::min<uint32_t>(channel(e, 2), 63), 63);
            }
            ASSERT_EQ(frame.words()[y * FW + x], expected) << x << "," << y;
        }
}

TEST(XScroll, FatalMessagesAndEmptyRectangles) {
    TestBitmap p8(128, 128, 8), q8(128, 128, 8), other8(100, 128, 8), f18(FW, FH, 18),
        g18(128, 128, 18), h18(128, 128, 18), c8(FW, FH, 8);
    CopyParams outside = XBLOCK1;
    outside.dst_x0 = 500;
    CopyParams zero_cols = rect(5, 0, 4, 127, 0, 0, 159, 127);
    const char *SAME = "CopyXfade - both sources have to be of the same size";
    // The two sources must match in size. This is checked even when the rectangle lies off the
    // frame.
    EXPECT_FATAL(fx_xscroll_render(handle(XBLOCK1), p8, other8, f18, 0, 1), SAME);
    EXPECT_FATAL(fx_xscroll_render(handle(outside), p8, other8, f18, 0, 1), SAME);
    EXPECT_FATAL(fx_xscroll_render(handle(XBLOCK1), g18, h18, f18, 0, 1),
                 "Copytrans:TRUE to TRUE not possible");
    EXPECT_FATAL(fx_xscroll_render(handle(XBLOCK1), g18, h18, c8, 0, 1),
                 "Copytrans: Truecolor to 8bit CLUT not possible");
    EXPECT_FATAL(fx_xscroll_render(handle(XBLOCK1), p8, q8, c8, 0, 1),
                 "Copytrans: 8bit to 8bit not possible");
    // The depths are checked whatever the rectangle, as the load check does.
    EXPECT_FATAL(fx_xscroll_render(handle(outside), g18, h18, f18, 0, 1),
                 "Copytrans:TRUE to TRUE not possible");
    // Even with zero columns to draw, two direct-colour sources are rejected.
    EXPECT_FATAL(fx_xscroll_render(handle(zero_cols), g18, h18, f18, 0, 1),
                 "Copytrans:TRUE to TRUE not possible");
    // B is read through its palette; a direct-colour B has none.
    EXPECT_FATAL(fx_xscroll_render(handle(XBLOCK1), p8, g18, f18, 0, 1),
                 "CopyXfade - second source needs a palette");
    EXPECT_FATAL(fx_xscroll_render(handle(XBLOCK1), p8, nullptr, f18, 0, 1),
                 "CopyXfade - bitmap missing");
    // Init returns the block pointer it was given as the render state.
    EXPECT_EQ(fx_xscroll.init(handle(XBLOCK1), p8, q8, 1), handle(XBLOCK1));
}

// ---- Copyadd and CopyCon ----

TEST(CopyAdd, AddsPaletteColoursWithSaturation) {
    TestBitmap pic(FW, FH, 8), frame(FW, FH, 18);
    ramp_palette(pic);
    noise(pic, 9);
    // The frame starts black, so adding each pixel's palette entry leaves exactly that entry.
    fx_copyadd_render(handle(WHOLE), pic, pic, frame, 0, 1);
    for (int i = 0; i < FW * FH; i++) ASSERT_EQ(frame.words()[i], entry(pic, pic->pixels[i]));
    // Reddening the frame and giving pixel 0's index a new entry: 40 + 30 = 70 saturates to 63 in
    // red.
    fill(frame, px(40, 0, 0));
    uint32_t e = px(30, 5, 0);
    memcpy(pic->palette + 4 * pic->pixels[0], &e, 4);
    fx_copyadd_render(handle(WHOLE), pic, pic, frame, 0, 1);
    EXPECT_EQ(frame.words()[0], px(63, 5, 0));
}

TEST(CopyAdd, DirectColourAndIndexCopies) {
    TestBitmap src(FW, FH, 18), frame(FW, FH, 18), pic(20, 10, 8), dst8(30, 30, 8);
    fill(src, px(30, 10, 63));
    fill(frame, px(40, 10, 1));
    // A direct-colour source is added word by word: red saturates, green is 10 + 10 = 20, and blue
    // is 63 + 1, which saturates.
    fx_copyadd_render(handle(WHOLE), src, nullptr, frame, 0, 1);
    EXPECT_EQ(frame.words()[FW * FH - 1], px(63, 20, 63));
    noise(pic, 5);
    memset(dst8->pixels, 7, 900);
    // Depth 8 into depth 8 copies indices rather than adding. The copy is clipped to the 20 × 10
    // source, and the rest of the destination keeps its 7s.
    fx_copyadd_render(handle(WHOLE), pic, nullptr, dst8, 0, 1);
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 30; x++)
            ASSERT_EQ(dst8->pixels[y * 30 + x], x < 20 && y < 10 ? pic->pixels[y * 20 + x] : 7);
}

// Within one bitmap each row is copied forwards, one element after another.
TEST(CopyAdd, OverlappingIndexCopyRunsForwards) {
    TestBitmap pic(16, 1, 8);
    for (int i = 0; i < 16; i++) pic->pixels[i] = (uint8_t)i;
    // Source columns 0..9 go to columns 1..10 of the same row. Each write becomes the next read,
    // so index 0 spreads across columns 1 to 10.
    CopyParams shift = rect(0, 0, 9, 0, 1, 0, 10, 0);
    fx_copyadd_render(handle(shift), pic, nullptr, pic, 0, 1);
    for (int i = 0; i < 16; i++) EXPECT_EQ(pic->pixels[i], i <= 10 ? 0 : i) << i;
}

TEST(CopyAdd, ScrollClipsAtThePicturesEnd) {
    TestBitmap pic(160, 1729, 8), frame(FW, FH, 18);
    // The entry's red equals its index mod 64, so a pixel's colour shows which source row it came
    // from.
    for (int i = 0; i < 256; i++) {
        uint32_t e = px(i % 64, 0, 1);
        memcpy(pic->palette + i * 4, &e, 4);
    }
    // Every pixel in source row y holds index y % 64.
    for (int y = 0; y < 1729; y++) memset(pic->pixels + y * 160, y % 64, 160);
    // Progress 0.5: rows from 950 + trunc(0.5 x 777.6) = 1338 on.
    fx_copyadd_render(handle(ADDBLOCK1), pic, pic, frame, 9000000, 18000000);
    // Only column 7 is checked; every column of a row holds the same index.
    for (int y = 0; y < FH; y++) ASSERT_EQ(frame.words()[y * FW + 7], px((1338 + y) % 64, 0, 1));
    // Progress 0.95: rows 950 + 738 = 1688 to 1728, 41 of them; the rest is left alone.
    fill(frame, 0);
    fx_copyadd_render(handle(ADDBLOCK1), pic, pic, frame, 17100000, 18000000);
    for (int y = 0; y < FH; y++)
        ASSERT_EQ(frame.words()[y * FW + 7], y < 41 ? px((1688 + y) % 64, 0, 1) : 0) << y;
}

TEST(CopyCon, ReplacesWithWholePaletteEntries) {
    TestBitmap pic(100, 50, 8), frame(FW, FH, 18);
    // Palette bytes run 0..63 repeatedly, so byte 0 of most entries is not 0. The copy must carry
    // whole entries.
    for (int i = 0; i < 1024; i++) pic->palette[i] = (uint8_t)(i & 63);
    noise(pic, 11);
    fill(frame, px(9, 9, 9));
    fx_copycon_render(handle(WHOLE), pic, nullptr, frame, 0, 1);
    for (int y = 0; y < FH; y++)
        for (int x = 0; x < FW; x++) {
            uint32_t expected =
                x < 100 && y < 50 ? entry(pic, pic->pixels[y * 100 + x]) : px(9, 9, 9);
            ASSERT_EQ(frame.words()[y * FW + x], expected) << x << "," << y;
        }
    TestBitmap src(FW, FH, 18);
    noise(src, 12);
    // A direct-colour source replaces each frame word exactly, byte 0 included.
    fx_copycon_render(handle(WHOLE), src, nullptr, frame, 0, 1);
    EXPECT_EQ(words_of(frame), words_of(src));
}

TEST(CopyFamily, FatalMessagesAndEmptyRectangles) {
    TestBitmap f18(FW, FH, 18), c8(FW, FH, 8);
    // Source rows 200..300 lie below a 128-row source, so nothing is drawn.
    CopyParams outside = rect(0, 200, 159, 300, 0, 0, 159, 127);
    // Rows 127..126 give a rectangle with zero rows.
    CopyParams zero_rows = rect(0, 127, 159, 126, 0, 0, 159, 127);
    struct Case {
        fx_render_fn fx;
        const char *true_to_clut, *missing;
        bool checks_empty; // the depths are checked even when nothing is drawn
    } cases[] = {
        {fx_copyadd_render, "Copyadd: Truecolor to 8bit CLUT not possible",
         "Copyadd: bitmap missing", true},
        {fx_copycon_render, "CopyCon: Truecolor to 8bit CLUT not possible",
         "CopyCon: bitmap missing", true},
        {fx_copytrans_render, "Copytrans: Truecolor to 8bit CLUT not possible",
         "Copytrans: bitmap missing", false},
    };
    for (const Case &t : cases) {
        EXPECT_FATAL(t.fx(handle(WHOLE), f18, nullptr, c8, 0, 1), t.true_to_clut);
        // A zero-row rectangle still triggers the depth check in all three effects.
        EXPECT_FATAL(t.fx(handle(zero_rows), f18, nullptr, c8, 0, 1), t.true_to_clut);
        // Only Copyadd and CopyCon check depths when the rectangle misses the source entirely;
        // Copytrans then returns without a check.
        if (t.checks_empty)
            EXPECT_FATAL(t.fx(handle(outside), f18, nullptr, c8, 0, 1), t.true_to_clut);
        else
            t.fx(handle(outside), f18, nullptr, c8, 0, 1); // nothing to draw, no check
        EXPECT_FATAL(t.fx(handle(WHOLE), f18, nullptr, nullptr, 0, 1), t.missing);
    }
    EXPECT_FATAL(fx_copytrans_render(handle(WHOLE), f18, nullptr, f18, 0, 1),
                 "Copytrans:TRUE to TRUE not possible");
    // Weight 0 (block 1 at elapsed 0) still checks the depths.
    EXPECT_FATAL(fx_copytrans_render(handle(TBLOCK1), c8, nullptr, c8, 0, 1),
                 "Copytrans: 8bit to 8bit not possible");
}

// ---- Copytrans ----

struct CopyTransCase {
    const char *name;
    const CopyParams *p;
    int32_t elapsed, duration;
    // The value every drawn pixel must hold. Undrawn pixels must keep px(0, 1, 2).
    uint32_t drawn;      // expected in drawn pixels (frame starts at px(0, 1, 2))
    // The drawn rows are first_row up to first_row + rows - 1, full width.
    int first_row, rows; // frame rows drawn
};

TEST(CopyTrans, WeightedAdditiveStrips) {
    // The entry is (63, 10, 20) scaled by the weight, truncated, then added. At weight 0.15, 63
    // gives 9, 10 gives 1 and 20 gives 3, so the result is (9, 2, 5). Blocks 3 and 4 draw only
    // frame rows 111..126.
    const CopyTransCase cases[] = {
        {"block 1 at 0: weight 0", &TBLOCK1, 0, 2000000, px(0, 1, 2), 0, 128},
        {"block 2 at 0: full palette", &TBLOCK2, 0, 5000000, px(63, 11, 22), 0, 128},
        {"block 3 halfway: 63 gives 9", &TBLOCK3, 75000000, 150000000, px(9, 2, 5), 111, 16},
        {"block 4 at its end: exactly 1", &TBLOCK4, 30000000, 30000000, px(63, 11, 22), 111, 16},
    };
    for (const CopyTransCase &t : cases) {
        SCOPED_TRACE(t.name);
        TestBitmap pic(FW, FH, 8), frame(FW, FH, 18);
        for (int i = 0; i < 256; i++) {
            uint32_t e = px(63, 10, 20);
            memcpy(pic->palette + i * 4, &e, 4);
        }
        fill(frame, px(0, 1, 2));
        fx_copytrans_render(handle(*t.p), pic, pic, frame, t.elapsed, t.duration);
        for (int y = 0; y < FH; y++) {
            bool drawn = y >= t.first_row && y < t.first_row + t.rows;
            for (int x = 0; x < FW; x++)
                ASSERT_EQ(frame.words()[y * FW + x], drawn ? t.drawn : px(0, 1, 2))
                    << x << "," << y;
        }
    }
}

// ---- clear ----

TEST(Clear, InitZeroesPixelsOnly) {
    TestBitmap d18(FW, FH, 18), d8(64, 32, 8);
    fill(d18, 0xffffffffu);
    memset(d8->pixels, 9, 64 * 32);
    memset(d8->palette, 5, 1024);
    // Init clears the pixels at either depth and returns FX_NO_STATE.
    EXPECT_EQ(fx_clear_init(nullptr, d18, nullptr, 1), FX_NO_STATE);
    EXPECT_EQ(fx_clear_init(nullptr, d8, nullptr, 1), FX_NO_STATE);
    EXPECT_EQ(words_of(d18), std::vector<uint32_t>(FW * FH, 0));
    for (int i = 0; i < 64 * 32; i++) ASSERT_EQ(d8->pixels[i], 0);
    // The palette is left alone: byte 100 keeps its 5.
    EXPECT_EQ(d8->palette[100], 5);
    fill(d18, 3);
    // Render does nothing: the pixel filled with 3 is still 3.
    fx_clear.render(FX_NO_STATE, d18, nullptr, nullptr, 5, 10);
    EXPECT_EQ(d18.words()[0], 3u);
    EXPECT_FATAL(fx_clear_init(nullptr, nullptr, nullptr, 1), "Clear: bitmap missing");
}

// ---- edge detection and stripe blur ----

struct RowCase {
    const char *name;
    // One row of channel values and the values expected from the effect.
    std::vector<uint32_t> row, expected;
};

TEST(EdgeDetect, DarkerThanTwoColumnsLeft) {
    const uint32_t H = 40, L = 10;
    // Each output is twice the pixel two columns left minus this pixel. A negative result gives 0,
    // and anything above 63 gives 63. A drop from 40 to 10 gives 60 in the two columns after the
    // step. 50 - 18 = 32 doubles to 64, which saturates. 18 - 0 doubles to 36.
    const RowCase cases[] = {
        {"uniform", {33, 33, 33, 33, 33, 33}, {0, 0, 0, 0, 0, 0}},
        {"step down 40 to 10 at column 5",
         {H, H, H, H, H, L, L, L, L},
         {0, 0, 0, 0, 0, 60, 60, 0, 0}},
        {"step up 10 to 40", {L, L, L, L, L, H, H, H, H}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"difference of 32 or more saturates", {50, 50, 18, 18, 0}, {0, 0, 63, 63, 36}},
        {"column 1 compares with black", {0, 63, 0}, {0, 0, 0}},
    };
    for (const RowCase &t : cases) {
        SCOPED_TRACE(t.name);
        const int w = (int)t.row.size();
        // Two rows, so the same row can be checked in grey and in red alone.
        TestBitmap a(w, 2, 18), c(w, 2, 18), in_place(w, 2, 18);
        for (int x = 0; x < w; x++) {
            // Row 0 grey; row 1 in red only, to show the channels stay apart.
            a.words()[x] = in_place.words()[x] = px(t.row[x], t.row[x], t.row[x]);
            a.words()[w + x] = in_place.words()[w + x] = px(t.row[x], 0, 0);
        }
        fx_edgedet_render(nullptr, a, nullptr, c, 0, 1);
        fx_edgedet_render(nullptr, in_place, nullptr, in_place, 0, 1);
        for (int x = 0; x < w; x++) {
            uint32_t v = t.expected[x];
            EXPECT_EQ(c.words()[x], px(v, v, v)) << x;
            EXPECT_EQ(c.words()[w + x], px(v, 0, 0)) << x;
        }
        // In place, column 0 is cleared before it is read as the pixel one
        // back, so column 2 compares with black and always gives 0.
        std::vector<uint32_t> expected = words_of(c);
        // With only 1 or 2 columns, column 2 does not exist and nothing changes.
        if (w > 2) expected[2] = expected[w + 2] = 0;
        EXPECT_EQ(words_of(in_place), expected);
    }
}

TEST(EdgeDetect, BorrowFromAClearedChannel) {
    // Red 10 - 20 is cleared and borrows one from green: 30 - 5 - 1 = 24, doubled 48.
    TestBitmap a(3, 1, 18), c(3, 1, 18);
    a.words()[0] = px(10, 30, 0);
    a.words()[2] = px(20, 5, 0);
    fx_edgedet_render(nullptr, a, nullptr, c, 0, 1);
    // Red is cleared and green carries the borrow. Blue stays 0.
    EXPECT_EQ(c.words()[2], px(0, 48, 0));
}

TEST(StripeBlur, SmoothsForwardsThenBackwards) {
    const int w = 12;
    TestBitmap a(w, 3, 18), c(w, 3, 18);
    // Column 0 of every row is red 63; the rest of A is black.
    for (int y = 0; y < 3; y++) a.words()[y * w] = px(63, 0, 0);
    fill(c, 0);
    c.words()[3 * w - 1] = px(0, 63, 0); // the last row keeps its own contents, smoothed backwards
    fx_stripeblur_render(nullptr, a, nullptr, c, 0, 1);
    // The values fit out = (in + 3 × previous out) / 4, truncated: 63 / 4 = 15, then 45 / 4 = 11,
    // 33 / 4 = 8, and so on down to 0.
    const uint32_t forward[w] = {15, 11, 8, 6, 4, 3, 2, 1, 0, 0, 0, 0};
    for (int x = 0; x < w; x++) {
        EXPECT_EQ(c.words()[x], px(forward[x], 0, 0)) << x;
        EXPECT_EQ(c.words()[w + x], px(forward[x], 0, 0)) << x;
        // The last row runs right to left from its own green 63 in the final column, so it shows
        // the same sequence mirrored.
        EXPECT_EQ(c.words()[2 * w + x], px(0, forward[w - 1 - x], 0)) << x;
    }
}

TEST(StripeBlur, InPlaceRowsRunBackwardsThenForwards) {
    const int w = 6;
    TestBitmap a(w, 2, 18);
    a.words()[0] = px(63, 0, 0);
    // In place, the last row starts with blue 63 in its final column. The red in row 0 must not
    // leak into it.
    a.words()[2 * w - 1] = px(0, 0, 63);
    fx_stripeblur_render(nullptr, a, nullptr, a, 0, 1);
    const uint32_t f[w] = {15, 11, 8, 6, 4, 3};
    for (int x = 0; x < w; x++) {
        EXPECT_EQ(a.words()[x], px(f[x], 0, 0)) << x;
        EXPECT_EQ(a.words()[w + x], px(0, 0, f[w - 1 - x])) << x; // last row: backwards only
    }
}

TEST(StripeBlur, HeightOneLeavesTheDestination) {
    TestBitmap a(8, 1, 18), c(8, 1, 18);
    fill(a, px(63, 63, 63));
    fill(c, px(1, 2, 3));
    // With a single row there is nothing to smooth forwards, and the destination keeps px(1, 2,
    // 3).
    fx_stripeblur_render(nullptr, a, nullptr, c, 0, 1);
    EXPECT_EQ(words_of(c), std::vector<uint32_t>(8, px(1, 2, 3)));
}

TEST(RowFilters, FatalMessages) {
    // As with blur, the destination needs A's width and at least A's rows. A width of 0 is fatal,
    // and depth is checked after size.
    const SizeCase edge[] = {
        {160, 128, 18, 1, 1, 18, 159, 128, 18, "edgedet wrong bitmapsize"},
        {160, 128, 8, 1, 1, 18, 160, 128, 8, "edgedet, wrong depth!"},
        {160, 128, 18, 1, 1, 18, 160, 128, 8, "edgedet, wrong depth!"},
        // Every source row is written to the destination.
        {160, 128, 18, 1, 1, 18, 160, 127, 18, "edgedet wrong bitmapsize"},
        {0, 5, 18, 1, 1, 18, 0, 5, 18, "edgedet wrong bitmapsize"},
        {160, 100, 18, 1, 1, 18, 160, 128, 18, nullptr},
    };
    expect_cases(fx_edgedet_render, edge, std::size(edge));
    // The stripe blur accepts a one-row picture, matching HeightOneLeavesTheDestination.
    const SizeCase stripe[] = {
        {160, 128, 18, 1, 1, 18, 159, 128, 18, "Stripeblur wrong bitmapsize"},
        {160, 128, 8, 1, 1, 18, 160, 128, 8, "stripeblur, wrong depth!"},
        {160, 128, 18, 1, 1, 18, 160, 128, 8, "stripeblur, wrong depth!"},
        {160, 128, 18, 1, 1, 18, 160, 127, 18, "Stripeblur wrong bitmapsize"},
        {160, 100, 18, 1, 1, 18, 160, 128, 18, nullptr},
        {160, 1, 18, 1, 1, 18, 160, 1, 18, nullptr},
    };
    expect_cases(fx_stripeblur_render, stripe, std::size(stripe));
    TestBitmap f(FW, FH, 18);
    // A null A is fatal even when B and the destination are present.
    EXPECT_FATAL(fx_edgedet_render(nullptr, nullptr, f, f, 0, 1), "edgedet, bitmap missing");
    EXPECT_FATAL(fx_stripeblur_render(nullptr, f, f, nullptr, 0, 1), "Stripeblur, bitmap missing");
}

} // namespace
