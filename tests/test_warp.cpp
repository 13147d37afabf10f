// test_warp.cpp: the picture-warping effects and the tile-map renderer.
#include "qv_test.h"

#include "engine/fx_registry.h"
#include "warp/bgzoom.h"
#include "warp/rotozoom.h"
#include "warp/tilefx.h"
#include "warp/warp.h"
#include "warp/zoom.h"

#include <cstring>
#include <vector>

namespace {

// Palette entry n is (0, n & 63, n >> 6, 0): every index has its own colour.
void set_palette(Bitmap *b) {
    // Each entry takes four bytes, so the 256 entries fill the 1024-byte palette. Byte 1 holds the
    // low six bits of the index and byte 2 holds the top two, so a colour word can be turned back
    // into its index. Example: index 200 gives byte 1 = 8 and byte 2 = 3, and 8 | 3 << 6 = 200.
    for (int n = 0; n < 256; n++) {
        uint8_t *e = b->palette + 4 * n;
        e[0] = 0;
        e[1] = (uint8_t)(n & 63);
        e[2] = (uint8_t)(n >> 6);
        e[3] = 0;
    }
}

// memcpy reads the four palette bytes as one host-order word without an unaligned or type-punned
// load, so the result compares directly with the words of a depth-18 bitmap.
uint32_t pal_word(const Bitmap *b, int n) {
    uint32_t w;
    memcpy(&w, b->palette + 4 * n, 4);
    return w;
}

// Reads a depth-8 bitmap row-major, one byte a pixel, with no bounds check; callers keep x and y
// inside the picture.
uint8_t texel(const Bitmap *b, int x, int y) {
    return b->pixels[y * b->width + x];
}

// A depth-8 picture whose texels vary along both axes, with its own palette.
void fill_picture(Bitmap *b, int salt = 0) {
    // The cast wraps the sum into 0..255. Example: x = 3, y = 2 gives 21 + 26 + (6 >> 3) = 47,
    // plus salt. A different salt shifts every texel, which gives a second picture of the same
    // shape.
    for (int y = 0; y < b->height; y++)
        for (int x = 0; x < b->width; x++)
            b->pixels[y * b->width + x] = (uint8_t)(x * 7 + y * 13 + (x * y >> 3) + salt);
    set_palette(b);
}

// Writes whole 32-bit words, so the bitmap must hold four bytes a pixel, as depth 18 does.
void fill_words(Bitmap *b, uint32_t w) {
    uint32_t *p = (uint32_t *)b->pixels;
    for (int i = 0; i < b->width * b->height; i++) p[i] = w;
}

// Every pixel of a depth-18 bitmap equals w.
::testing::AssertionResult all_words(const Bitmap *b, uint32_t w) {
    // Stops at the first mismatch and reports its index and both values in hex, so one bad pixel
    // does not flood the output.
    const uint32_t *p = (const uint32_t *)b->pixels;
    for (int i = 0; i < b->width * b->height; i++)
        if (p[i] != w)
            return ::testing::AssertionFailure()
                   << "pixel " << i << " is " << std::hex << p[i] << ", expected " << w;
    return ::testing::AssertionSuccess();
}

// Uses the same row-major indexing as texel, but on 32-bit words for depth-18 bitmaps.
uint32_t word_at(const Bitmap *b, int x, int y) {
    return ((uint32_t *)b->pixels)[y * b->width + x];
}

// The grid is stored row-major with WARP_GRID_COLS points a row; the returned reference lets tests
// both read and write points.
WarpPoint &grid_at(int r, int q) {
    return warp_grid[r * WARP_GRID_COLS + q];
}

} // namespace

// ---- shared sine tables -------------------------------------------------------------------

TEST(WarpTables, BuiltOnceWithQuarterPeriodCosine) {
    // The first call builds the tables and reports 1. The integer table has a period of 1024
    // entries, scaled so that a quarter period (index 256) gives 256 and three quarters gives
    // -256.
    EXPECT_EQ(warp_tables_init(), 1);
    EXPECT_EQ(warp_ready, 1);
    EXPECT_EQ(warp_isin[0], 0);
    EXPECT_EQ(warp_isin[256], 256);
    EXPECT_EQ(warp_isin[768], -256);
    EXPECT_EQ(warp_isin[4], 6);
    EXPECT_NEAR(warp_sin[256], 1.0f, 1e-6f);
    // The 256 entries past the period repeat its start.
    for (int i = 0; i < 256; i++) EXPECT_NEAR(warp_sin[i + 1024], warp_sin[i], 1e-6f) << i;
    float before = warp_sin[100];
    // A second call still reports 1 and leaves the values as they were.
    EXPECT_EQ(warp_tables_init(), 1);
    EXPECT_EQ(warp_sin[100], before);
}

// ---- tile-map renderer --------------------------------------------------------------------

struct TileFx : ::testing::Test {
    // 256 by 256 at depth 8 is the only source size tilefx_draw accepts.
    TestBitmap src{256, 256, 8};
    void SetUp() override {
        // Runs before every test so the grid effects find the sine tables ready.
        warp_tables_init();
        fill_picture(src);
    }
    // Overwrites every grid point with fn(row, column), so no value from an earlier test leaks in.
    static void set_grid(WarpPoint (*fn)(int r, int q)) {
        for (int r = 0; r < WARP_GRID_ROWS; r++)
            for (int q = 0; q < WARP_GRID_COLS; q++) grid_at(r, q) = fn(r, q);
    }
};

TEST_F(TileFx, IdentityGridCopiesThePictureOneToOne) {
    // Grid points lie 2048 units apart and a block is 8 pixels wide, so one pixel is 256 units and
    // coordinates are texels in 8.8 fixed point. This grid therefore maps pixel (x, y) to texel
    // (x, y). A depth-18 destination gets the palette word and a depth-8 one gets the raw index.
    set_grid([](int r, int q) { return WarpPoint{2048 * q, 2048 * r}; });
    // 160 by 128 is 20 by 16 whole blocks of 8 pixels.
    TestBitmap c18(160, 128, 18), c8(160, 128, 8);
    tilefx_draw(src, c18);
    tilefx_draw(src, c8);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 160; x++) {
            ASSERT_EQ(word_at(c18, x, y), pal_word(src, texel(src, x, y))) << x << "," << y;
            ASSERT_EQ(texel(c8, x, y), texel(src, x, y)) << x << "," << y;
        }
}

TEST_F(TileFx, FlatGridsGiveOneColour) {
    TestBitmap c(160, 128, 18);
    // 0x8000 is 128 texels on both axes in 8.8 fixed point, so every pixel shows texel (128, 128).
    set_grid([](int, int) { return WarpPoint{0x8000, 0x8000}; });
    tilefx_draw(src, c);
    EXPECT_TRUE(all_words(c, pal_word(src, texel(src, 128, 128))));
    // u = -1 is column 255 of row 0.
    set_grid([](int, int) { return WarpPoint{-1, 0}; });
    tilefx_draw(src, c);
    EXPECT_TRUE(all_words(c, pal_word(src, texel(src, 255, 0))));
}

TEST_F(TileFx, BlockInterpolatesInEighthsRoundedDown) {
    // Block (0, 0): the row step grows from 1 texel by 1/8 texel a row, the
    // row start walks down one row a row, so pixel (j, k) samples column
    // j + floor(j k / 8) of row k.
    set_grid([](int r, int q) { return WarpPoint{2048 * q * (1 + r), 2048 * r}; });
    TestBitmap c(160, 128, 8);
    tilefx_draw(src, c);
    for (int k = 0; k < 8; k++)
        for (int j = 0; j < 8; j++)
            EXPECT_EQ(texel(c, j, k), texel(src, j + j * k / 8, k)) << j << "," << k;

    // A step of -1/256 texel over the block rounds down to -1 a pixel: every
    // pixel right of the corner falls on column 255.
    set_grid([](int r, int q) { return WarpPoint{q == 1 && r <= 1 ? -1 : 0, 0}; });
    tilefx_draw(src, c);
    EXPECT_EQ(texel(c, 0, 0), texel(src, 0, 0));
    for (int j = 1; j < 8; j++) EXPECT_EQ(texel(c, j, 0), texel(src, 255, 0)) << j;
}

TEST_F(TileFx, OnlyFullBlocksAreWritten) {
    set_grid([](int, int) { return WarpPoint{0, 0}; });
    // 164 by 134 holds 20 by 16 full blocks plus a 4-column strip and a 6-row strip. The sentinel
    // left in those strips shows that partial blocks are skipped.
    TestBitmap c(164, 134, 18);
    fill_words(c, 0xdeadbeef);
    tilefx_draw(src, c);
    for (int y = 0; y < 134; y++)
        for (int x = 0; x < 164; x++)
            ASSERT_EQ(word_at(c, x, y),
                      x < 160 && y < 128 ? pal_word(src, texel(src, 0, 0)) : 0xdeadbeef)
                << x << "," << y;
}

TEST_F(TileFx, UnsupportedDepthsDrawNothing) {
    set_grid([](int, int) { return WarpPoint{0, 0}; });
    // A depth-18 source must leave the preset words in place.
    TestBitmap src18(256, 256, 18), c(160, 128, 18), c16(160, 128, 8);
    fill_words(c, 0x01020304);
    tilefx_draw(src18, c);
    EXPECT_TRUE(all_words(c, 0x01020304));
    memset(c16->pixels, 7, 160 * 128);
    // The depth is changed after the 8-bit buffer exists, which gives an unsupported destination
    // depth over a buffer of known size. It is set back to 8 before the bytes are checked.
    c16->depth = 16;
    tilefx_draw(src, c16);
    c16->depth = 8;
    for (int i = 0; i < 160 * 128; i++) ASSERT_EQ(c16->pixels[i], 7);
}

TEST_F(TileFx, FatalErrors) {
    // small breaks the source rule; wide is 22 blocks across and tall is 17 blocks down, each one
    // past what 160 by 128 needs.
    TestBitmap small(128, 128, 8), c(160, 128, 18), wide(176, 128, 18), tall(160, 136, 18);
    EXPECT_FATAL(tilefx_draw(small, c), "tilefx - sourcemap must be 256x256");
    // The source is checked before the destination's size.
    EXPECT_FATAL(tilefx_draw(small, wide), "tilefx - sourcemap must be 256x256");
    EXPECT_FATAL(tilefx_draw(src, wide), "tilefx - destpic too large for the warp grid");
    EXPECT_FATAL(tilefx_draw(src, tall), "tilefx - destpic too large for the warp grid");
    // 167 by 135 holds the same 20 by 16 full blocks as 160 by 128, and the test expects it to
    // fit.
    EXPECT_TRUE(warp_grid_fits(TestBitmap(167, 135, 18)));
}

// ---- twirl, wave, ripple ------------------------------------------------------------------

// Renders one grid effect at elapsed_us with a sentinel-filled grid.
static void render_grid(fx_render_fn render, int32_t elapsed_us, Bitmap *src, Bitmap *c) {
    // The sentinel lets a check tell written points from untouched ones.
    for (WarpPoint &p : warp_grid) p = WarpPoint{0x7f7f7f7f, 0x7f7f7f7f};
    // The handle is any non-null pointer, there is no second picture, and the run lasts 5 seconds.
    render((void *)1, src, nullptr, c, elapsed_us, 5000000);
}

struct GridFx : TileFx {
    TestBitmap c{160, 128, 18};
};

TEST_F(GridFx, InitBuildsTheTablesAndKeepsNoState) {
    for (const FxEntry *e : {&fx_twirl, &fx_wave, &fx_ripple}) {
        // Clearing warp_ready makes each init rebuild the tables instead of finding them ready.
        warp_ready = 0;
        EXPECT_EQ(e->init(nullptr, nullptr, nullptr, 0), FX_NO_STATE) << e->name;
        EXPECT_EQ(warp_ready, 1) << e->name;
        EXPECT_NEAR(warp_sin[256], 1.0f, 1e-6f) << e->name;
    }
}

TEST_F(GridFx, FillEveryPointOfTheFrameGrid) {
    for (fx_render_fn fx : {fx_twirl_render, fx_wave_render, fx_ripple_render}) {
        // At a mid-run time of 1234567 microseconds, no point may keep the sentinel after the
        // render.
        render_grid(fx, 1234567, src, c);
        for (const WarpPoint &p : warp_grid) ASSERT_NE(p.u, 0x7f7f7f7f);
    }
}

TEST_F(GridFx, TwirlPointsAtStart) {
    render_grid(fx_twirl_render, 0, src, c);
    // Row i = 0 is grid row 8, column j is grid column j + 10.
    EXPECT_EQ(grid_at(8, 10).u, 32768);
    EXPECT_EQ(grid_at(8, 10).v, 32768);
    // Ring index 256: no rotation, 8 grid columns of 2048.
    EXPECT_EQ(grid_at(8, 18).u, 49152);
    EXPECT_EQ(grid_at(8, 18).v, 32768);
    // Ring index 4: angle 6, almost a quarter turn.
    EXPECT_EQ(grid_at(8, 11).u, 32768 + 75);
    EXPECT_EQ(grid_at(8, 11).v, 32768 + 2046);
    // The middle column is X = 0: u = centre - cs Y, v = centre + sn Y.
    for (int i = -8; i <= 8; i++) {
        // The & 1023 folds negative warp_isin values into one period. The expected values repeat
        // the sum with the same float tables and the same int cast, which truncates toward zero.
        int a = warp_isin[(i * i) & 1023] & 1023;
        float y = (float)i * 1024.0f;
        EXPECT_EQ(grid_at(i + 8, 10).u, 32768 - (int32_t)(warp_sin[a + 256] * y)) << i;
        EXPECT_EQ(grid_at(i + 8, 10).v, 32768 + (int32_t)(warp_sin[a] * y)) << i;
    }
}

TEST_F(GridFx, WavePointsAtStart) {
    render_grid(fx_wave_render, 0, src, c);
    // At the start the top-left point is (16384, 40960), which is texels 64 and 160 in 8.8 units.
    EXPECT_EQ(grid_at(0, 0).u, 16384);
    EXPECT_EQ(grid_at(0, 0).v, 40960);
    // Column phase 51: sin = 0.30785, x 4096 = 1260, x 8192 = 2521.
    EXPECT_EQ(grid_at(0, 1).u, 8192 + 1260 + 8192 + 2048);
    EXPECT_EQ(grid_at(0, 1).v, 20480 + 2521 + 20480);
}

TEST_F(GridFx, RipplePointsAtStart) {
    render_grid(fx_ripple_render, 0, src, c);
    // Column entry 10 (phase 510): colx 12, coly 25; ring factor 0.8.
    EXPECT_EQ(grid_at(8, 10).u, 32768 + 12);
    EXPECT_EQ(grid_at(8, 10).v, 32768 + 25);
    // j = 10: entry 15 (colx -1023, coly -2047), ring index 400.
    EXPECT_EQ(grid_at(8, 20).u, 32768 - 1023 + 18982);
    EXPECT_EQ(grid_at(8, 20).v, 32768 - 2047);
}

// With a wrong-size source, each effect must already have written the grid before the fatal error.
// So the source check comes after the grid is filled.
TEST_F(GridFx, CheckTheSourceAfterFillingTheGrid) {
    TestBitmap small(128, 128, 8);
    for (fx_render_fn fx : {fx_twirl_render, fx_wave_render, fx_ripple_render}) {
        for (WarpPoint &p : warp_grid) p = WarpPoint{0x7f7f7f7f, 0x7f7f7f7f};
        EXPECT_FATAL(fx((void *)1, small, nullptr, c, 0, 1), "tilefx - sourcemap must be 256x256");
        // If the first point no longer holds the sentinel, the grid was filled before the error.
        EXPECT_NE(warp_grid[0].u, 0x7f7f7f7f);
    }
}

// Here the order is reversed: a destination too large for the grid must stop each effect before
// any grid point is written.
TEST_F(GridFx, OversizedDestinationLeavesTheGridAlone) {
    TestBitmap wide(320, 128, 18);
    for (fx_render_fn fx : {fx_twirl_render, fx_wave_render, fx_ripple_render}) {
        for (WarpPoint &p : warp_grid) p = WarpPoint{0x7f7f7f7f, 0x7f7f7f7f};
        EXPECT_FATAL(fx((void *)1, src, nullptr, wide, 0, 1),
                     "tilefx - destpic too large for the warp grid");
        for (const WarpPoint &p : warp_grid) ASSERT_EQ(p.u, 0x7f7f7f7f);
    }
}

// ---- background zoom ----------------------------------------------------------------------

struct BgZoom : ::testing::Test {
    // Two 128 by 128 depth-8 sources and a depth-18 destination, the depths the background zoom
    // accepts.
    TestBitmap a{128, 128, 8}, b{128, 128, 8}, c{160, 128, 18};
    void SetUp() override {
        fill_picture(a);
        fill_picture(b, 101);
        // B's palette bytes run from 63 down to 0 in each 64 bytes, so its colours differ from A's
        // while staying in 0..63.
        for (int i = 0; i < 1024; i++) b->palette[i] = (uint8_t)(63 - (i % 64));
    }
    // Each call makes fresh state from the parameter block, draws one frame and frees the state,
    // so nothing carries between renders.
    void render(const BgZoomParams &p, int32_t elapsed_us, int32_t duration_us = 1000000) {
        void *h = fx_bgzoom_init((void *)&p, a, b, duration_us);
        fx_bgzoom_render(h, a, b, c, elapsed_us, duration_us);
        fx_bgzoom_done(h);
    }
};

TEST_F(BgZoom, InitCopiesTheBlockByName) {
    BgZoomParams p{1, 2, 3, 4, 5, 6, 7};
    // Init copies the block into its state and reads no picture, so null pictures and a duration
    // of 1 are enough here.
    BgZoomState *s = (BgZoomState *)fx_bgzoom_init(&p, nullptr, nullptr, 1);
    EXPECT_EQ(s->zoom_a_start, 1);
    EXPECT_EQ(s->zoom_b_end, 4);
    EXPECT_EQ(s->wobble, 5);
    EXPECT_EQ(s->bright_start, 6);
    EXPECT_EQ(s->bright_end, 7);
    fx_bgzoom_done(s);
}

TEST_F(BgZoom, ShowsPictureAAloneAtTheStart) {
    const BgZoomParams block2{4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 1.0f, 1.0f};
    // This render is at progress 0 of the default one-second run.
    render(block2, 0);
    std::vector<uint32_t> first((uint32_t *)c->pixels, (uint32_t *)c->pixels + 160 * 128);
    // Every pixel is a colour of A's palette.
    for (uint32_t w : first) ASSERT_EQ(w, pal_word(a, (w >> 8 & 63) | (w >> 16 & 3) << 6));
    // B has no say at all.
    fill_picture(b, 7);
    render(block2, 0);
    EXPECT_EQ(memcmp(first.data(), c->pixels, first.size() * 4), 0);
}

TEST_F(BgZoom, ZoomOneSamplesOneTexel) {
    // Zoom 1: no step; the wobble at progress 0 is the start column offset.
    struct Case {
        float wobble;
        int x, y;
    } cases[] = {{0.0f, 0, 64}, {127.5f, 0, 64}, {126.5f, 127, 64}, {1.0f, 1, 64}};
    for (const Case &k : cases) {
        render(BgZoomParams{1.0f, 1.0f, 1.0f, 1.0f, k.wobble, 1.0f, 1.0f}, 0);
        EXPECT_TRUE(all_words(c, pal_word(a, texel(a, k.x, k.y)))) << k.wobble;
    }
    // A zoom below 1 is its mirror: 0.5 behaves like 1.5 in steps and start.
    render(BgZoomParams{0.5f, 0.5f, 1.0f, 1.0f, 20.0f, 1.0f, 1.0f}, 0);
    std::vector<uint32_t> mirrored((uint32_t *)c->pixels, (uint32_t *)c->pixels + 160 * 128);
    render(BgZoomParams{1.5f, 1.5f, 1.0f, 1.0f, 20.0f, 1.0f, 1.0f}, 0);
    EXPECT_EQ(memcmp(mirrored.data(), c->pixels, mirrored.size() * 4), 0);
}

TEST_F(BgZoom, HalfwayCrossfadeOfFullComponents) {
    // With every component at 63, all palette colours are equal, so the frame depends only on the
    // blend.
    memset(a->palette, 63, 1024);
    memset(b->palette, 63, 1024);
    render(BgZoomParams{4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 1.0f, 1.0f}, 500000);
    // 63 - 31 from A plus 31 from B, in every byte.
    EXPECT_TRUE(all_words(c, 0x3f3f3f3f));
    // Brightness 0.5 at g = 0: trunc(63 x 0.5) = 31.
    render(BgZoomParams{4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 0.5f, 0.5f}, 0);
    EXPECT_TRUE(all_words(c, 0x1f1f1f1f));
}

TEST_F(BgZoom, PaletteComponentsAbove63StayInTheTables) {
    memset(a->palette, 255, 1024);
    memset(b->palette, 200, 1024);
    // g = 0.5: A gives 255 - (int8)127 = 128, B gives (int8)100.
    render(BgZoomParams{4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 1.0f, 1.0f}, 500000);
    // Each byte is 0x80 + 0x64 = 0xe4. No byte sum passes 255, so the expected word can be written
    // as one added constant.
    EXPECT_TRUE(all_words(c, 0x80808080u + 0x64646464u));
}

TEST_F(BgZoom, FatalErrors) {
    const BgZoomParams p{4.0f, -1.8f, 9.8f, 4.0f, 20.0f, 1.0f, 1.0f};
    // One state serves every call below, with a duration of 1000 microseconds.
    void *h = fx_bgzoom_init((void *)&p, a, b, 1000);
    TestBitmap small(64, 64, 8), a18(128, 128, 18), c8(160, 128, 8), wide(257, 4, 18);
    EXPECT_FATAL(fx_bgzoom_render(h, small, b, c, 0, 1000),
                 "background source pic must be 128x128");
    EXPECT_FATAL(fx_bgzoom_render(h, a, small, c, 0, 1000),
                 "background source pic must be 128x128");
    // The size check comes before the depth check: small with a depth-8 destination still reports
    // the size.
    EXPECT_FATAL(fx_bgzoom_render(h, small, b, c8, 0, 1000),
                 "background source pic must be 128x128");
    EXPECT_FATAL(fx_bgzoom_render(h, a18, b, c, 0, 1000), "back check cbitmaps");
    EXPECT_FATAL(fx_bgzoom_render(h, a, a18, c, 0, 1000), "back check cbitmaps");
    EXPECT_FATAL(fx_bgzoom_render(h, a, b, c8, 0, 1000), "back check cbitmaps");
    // 257 is one pixel past the width limit.
    EXPECT_FATAL(fx_bgzoom_render(h, a, b, wide, 0, 1000),
                 "background dest pic must be at most 256 pixels wide");
    TestBitmap widest(256, 4, 18);
    // A destination exactly 256 wide must render without a fatal error.
    fx_bgzoom_render(h, a, b, widest, 0, 1000);
    fx_bgzoom_done(h);
}

// ---- rotozoomer ---------------------------------------------------------------------------

struct Rotozoom : ::testing::Test {
    TestBitmap a{128, 128, 8};
    const RotozoomParams block1{0.0f, 32.0f, 5.0f, 0.0f, 720.0f, 1.0f};
    const RotozoomParams still{0.0f, 0.0f, 5.0f, 0.0f, 720.0f, 1.0f}; // zoom 0
    void SetUp() override { fill_picture(a); }
};

TEST_F(Rotozoom, TablesAtTheStartOfBlock1) {
    // Init copies the block; the tables are computed on each call from the elapsed time and
    // duration.
    RotozoomState *s = (RotozoomState *)fx_rotozoom_init((void *)&block1, nullptr, nullptr, 1);
    int32_t cols[ROTOZOOM_MAX], rows[ROTOZOOM_MAX];
    // The tables hold packed offsets, one entry per destination column and per row, with the texel
    // row above bit 7 and the column in the low 7 bits. A pixel's texel comes from adding its
    // column entry to its row entry.
    rotozoom_tables(s, 0, 20000000, 160, 128, cols, rows);
    // P = (31.9994, -0.2039) + 32 lands on column 63, row 31.
    EXPECT_EQ(cols[0], (31 << 7) + 63);
    EXPECT_EQ(rows[0], (31 << 7) + 63);
    fx_rotozoom_done(s);
}

TEST_F(Rotozoom, ZeroZoomShowsThePictureCentre) {
    void *h = fx_rotozoom_init((void *)&still, nullptr, nullptr, 1);
    int32_t cols[ROTOZOOM_MAX], rows[ROTOZOOM_MAX];
    rotozoom_tables((RotozoomState *)h, 0, 1000, 160, 128, cols, rows);
    // With zero zoom every entry is (32 << 7) + 32, so a column entry plus a row entry gives (64
    // << 7) + 64: texel (64, 64), the picture centre.
    for (int k = 0; k < 160; k++) ASSERT_EQ(cols[k], (32 << 7) + 32);
    for (int r = 0; r < 128; r++) ASSERT_EQ(rows[r], (32 << 7) + 32);

    TestBitmap c18(160, 128, 18), c8(160, 128, 8), a18(128, 128, 18);
    fx_rotozoom_render(h, a, nullptr, c18, 0, 1000);
    EXPECT_TRUE(all_words(c18, pal_word(a, texel(a, 64, 64))));
    // Depth 8 into 8: raw indices, and the palette comes along.
    memset(c8->palette, 0, 1024);
    fx_rotozoom_render(h, a, nullptr, c8, 0, 1000);
    for (int i = 0; i < 160 * 128; i++) ASSERT_EQ(c8->pixels[i], texel(a, 64, 64));
    EXPECT_EQ(memcmp(c8->palette, a->palette, 1024), 0);
    // Depth 18 into 18: the source word itself.
    fill_words(a18, 0);
    ((uint32_t *)a18->pixels)[64 * 128 + 64] = 0x00112233;
    fx_rotozoom_render(h, a18, nullptr, c18, 0, 1000);
    EXPECT_TRUE(all_words(c18, 0x00112233));
    fx_rotozoom_done(h);
}

TEST_F(Rotozoom, PackedSumCarriesFromColumnIntoRow) {
    // At 2 s of 20 the column and row parts of u add up past 127 in many
    // pixels; the carry must move into the row part, as one addition does.
    void *h = fx_rotozoom_init((void *)&block1, nullptr, nullptr, 1);
    int32_t cols[ROTOZOOM_MAX], rows[ROTOZOOM_MAX];
    // These tables are taken two seconds into a 20-second run.
    rotozoom_tables((RotozoomState *)h, 2000000, 20000000, 160, 128, cols, rows);
    TestBitmap c(160, 128, 18);
    fx_rotozoom_render(h, a, nullptr, c, 2000000, 20000000);
    int carries = 0;
    for (int r = 0; r < 128; r++)
        for (int k = 0; k < 160; k++) {
            // The column parts add in 7 bits and any carry passes into the row; both axes then
            // wrap at 128. Example: column parts 100 and 60 give 160, so the column is 32 and the
            // row gains 1.
            int u = (rows[r] & 127) + (cols[k] & 127);
            int v = (rows[r] >> 7) + (cols[k] >> 7) + (u >> 7);
            carries += u > 127;
            ASSERT_EQ(word_at(c, k, r), pal_word(a, texel(a, u & 127, v & 127))) << k << "," << r;
        }
    // More than 1000 carries ensures the carry path is really exercised.
    EXPECT_GT(carries, 1000);
    fx_rotozoom_done(h);
}

TEST_F(Rotozoom, FatalErrors) {
    void *h = fx_rotozoom_init((void *)&block1, nullptr, nullptr, 1);
    TestBitmap narrow(64, 128, 8), a18(128, 128, 18), c8(160, 128, 8), c18(160, 128, 18);
    TestBitmap wide(161, 128, 18), tall(160, 161, 18);
    EXPECT_FATAL(fx_rotozoom_render(h, narrow, nullptr, c18, 0, 1000),
                 "rotzoomer source pic must be 128x128");
    // narrow with wide shows the source size is checked before the destination size.
    EXPECT_FATAL(fx_rotozoom_render(h, narrow, nullptr, wide, 0, 1000),
                 "rotzoomer source pic must be 128x128");
    // A depth-18 source cannot go into a depth-8 destination.
    EXPECT_FATAL(fx_rotozoom_render(h, a18, nullptr, c8, 0, 1000),
                 "rotzoomer don\xB4t support true to pal");
    // 161 is one past the 160 limit, on either axis.
    EXPECT_FATAL(fx_rotozoom_render(h, a, nullptr, wide, 0, 1000),
                 "rotzoomer dest pic must be at most 160x160");
    EXPECT_FATAL(fx_rotozoom_render(h, a, nullptr, tall, 0, 1000),
                 "rotzoomer dest pic must be at most 160x160");
    fx_rotozoom_done(h);
}

// ---- plain crossfade ----------------------------------------------------------------------

TEST(Xfade, TrueColourChannels) {
    struct Case {
        int32_t elapsed;
        uint8_t a, b, c;
    } cases[] = {
        {0, 10, 20, 10},  {500, 10, 20, 15},  {500, 20, 10, 15}, {1000, 3, 60, 60},
        {250, 0, 63, 15}, {500, 0, 255, 127}, // components past 63 stay in the ramp
    };
    // Each depth-18 bitmap holds 8 pixels in 32 bytes. The cases expect a linear blend truncated
    // toward zero: at 250 of 1000 from 0 to 63 the blend is 15.75, giving 15, and at 500 from 0 to
    // 255 it is 127.5, giving 127.
    TestBitmap a(4, 2, 18), b(4, 2, 18), c(4, 2, 18);
    for (const Case &k : cases) {
        memset(a->pixels, k.a, 32);
        memset(b->pixels, k.b, 32);
        // Byte 0 is preset to 0xee to show that the blend writes only bytes 1 to 3.
        memset(c->pixels, 0xee, 32);
        fx_xfade_render(nullptr, a, b, c, k.elapsed, 1000);
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(c->pixels[4 * i], 0xee) << "byte 0 is left alone";
            for (int j = 1; j < 4; j++) EXPECT_EQ(c->pixels[4 * i + j], k.c) << k.elapsed;
        }
    }
}

TEST(Xfade, PalettePictures) {
    TestBitmap a(16, 16, 8), b(16, 16, 8), c(16, 16, 18);
    fill_picture(a);
    fill_picture(b, 99);
    for (int i = 0; i < 1024; i++) b->palette[i] = (uint8_t)(63 - i % 64);
    // At time 0 each output word is A's palette colour for its pixel.
    fx_xfade_render(nullptr, a, b, c, 0, 1000);
    for (int i = 0; i < 256; i++) ASSERT_EQ(((uint32_t *)c->pixels)[i], pal_word(a, a->pixels[i]));
    for (int32_t t : {1, 333, 500, 999, 1000}) {
        fx_xfade_render(nullptr, a, b, c, t, 1000);
        // Every byte must stay at or below 63 at any time, the ends included.
        for (int i = 0; i < 1024; i++) ASSERT_LE(c->pixels[i], 63) << t;
    }
    fx_xfade_render(nullptr, a, b, c, 1000, 1000);
    // At the end each word is B's palette colour.
    for (int i = 0; i < 256; i++) ASSERT_EQ(((uint32_t *)c->pixels)[i], pal_word(b, b->pixels[i]));
}

TEST(Xfade, FatalErrors) {
    TestBitmap a(8, 8, 8), b(8, 8, 8), c(8, 8, 18), b18(8, 8, 18), c8(8, 8, 8), odd(8, 9, 18);
    TestBitmap a16(8, 8, 8), b16(8, 8, 8);
    a16->depth = b16->depth = 16;
    // A size mismatch is reported first, even with valid sources.
    EXPECT_FATAL(fx_xfade_render(nullptr, a, b, odd, 0, 1),
                 "xfade all pic must have the same size");
    // Sources of different depths are reported before the destination depth is checked.
    EXPECT_FATAL(fx_xfade_render(nullptr, a, b18, c8, 0, 1),
                 "xfade source pics must have the same bpp");
    EXPECT_FATAL(fx_xfade_render(nullptr, a, b, c8, 0, 1), "xfade dest pic must habe 18Bit");
    // Two depth-16 sources are an unsupported pair; the depths are set back to 8 afterwards.
    EXPECT_FATAL(fx_xfade_render(nullptr, a16, b16, c, 0, 1), "xfade check bitmaps");
    a16->depth = b16->depth = 8;
}

// ---- single-picture zoom ------------------------------------------------------------------

struct Zoom : ::testing::Test {
    TestBitmap a{128, 128, 8};
    void SetUp() override { fill_picture(a); }
};

TEST_F(Zoom, InitAndZoomOne) {
    const ZoomParams p{1.0f, 3.0f};
    ZoomState *h = (ZoomState *)fx_zoom_init((void *)&p, nullptr, nullptr, 1);
    EXPECT_EQ(h->zoom_start, 1.0f);
    EXPECT_EQ(h->zoom_end, 3.0f);
    TestBitmap c18(160, 128, 18), c8(160, 128, 8);
    // At zoom 1 and time 0 every pixel shows texel (0, 64).
    fx_zoom_render(h, a, nullptr, c18, 0, 1000);
    EXPECT_TRUE(all_words(c18, pal_word(a, texel(a, 0, 64))));
    // The palette is zeroed so the depth-8 render has to bring A's palette along.
    memset(c8->palette, 0, 1024);
    fx_zoom_render(h, a, nullptr, c8, 0, 1000);
    for (int i = 0; i < 160 * 128; i++) ASSERT_EQ(c8->pixels[i], texel(a, 0, 64));
    EXPECT_EQ(memcmp(c8->palette, a->palette, 1024), 0);
    fx_zoom_done(h);
}

TEST_F(Zoom, ZoomTwoRunsRightToLeftAndDown) {
    const ZoomParams p{2.0f, 2.0f};
    void *h = fx_zoom_init((void *)&p, nullptr, nullptr, 1);
    TestBitmap c(160, 128, 8);
    fx_zoom_render(h, a, nullptr, c, 0, 1000);
    // Column step -256 / 159, row step 128 / 127, start (256, -128).
    EXPECT_EQ(texel(c, 0, 0), texel(a, 0, 0));
    // Pixel 1 lands at 256 - 1.61 = 254.39, which wraps at 128 to column 126.
    EXPECT_EQ(texel(c, 1, 0), texel(a, 126, 0));
    // Row 1 is at -126.99, truncated toward zero to -126: picture row 2.
    EXPECT_EQ(texel(c, 0, 1), texel(a, 0, 2));
    // Row 127 lands at -128 + 127 x 128 / 127 = 0, row 0 of the picture.
    EXPECT_EQ(texel(c, 0, 127), texel(a, 0, 0));
    fx_zoom_done(h);
}

TEST_F(Zoom, FatalErrors) {
    const ZoomParams p{1.0f, 2.0f};
    void *h = fx_zoom_init((void *)&p, nullptr, nullptr, 1);
    TestBitmap small(64, 64, 8), a18(128, 128, 18), c(160, 128, 18), wide(257, 2, 18);
    // The zoom reports a wrong source size with the background zoom's message.
    EXPECT_FATAL(fx_zoom_render(h, small, nullptr, c, 0, 1),
                 "background source pic must be 128x128");
    EXPECT_FATAL(fx_zoom_render(h, a18, nullptr, c, 0, 1), "zoom check cbitmaps");
    // 257 is one past the width limit.
    EXPECT_FATAL(fx_zoom_render(h, a, nullptr, wide, 0, 1),
                 "zoom dest pic must be at most 256 pixels wide");
    fx_zoom_done(h);
}

// ---- plain copy ---------------------------------------------------------------------------

TEST(Dummy, CopiesEveryDepthPair) {
    TestBitmap a8(160, 128, 8), c18(160, 128, 18), c8(160, 128, 8);
    fill_picture(a8); // uses indices above 127 too
    // Depth 8 to 18 maps each index through the source palette; indices above 127 are included.
    fx_dummy_render(nullptr, a8, nullptr, c18, 0, 0);
    for (int i = 0; i < 160 * 128; i++)
        ASSERT_EQ(((uint32_t *)c18->pixels)[i], pal_word(a8, a8->pixels[i]));
    // Zeroing the palette shows that depth 8 to 8 copies both the indices and the palette.
    memset(c8->palette, 0, 1024);
    fx_dummy_render(nullptr, a8, nullptr, c8, 0, 0);
    EXPECT_EQ(memcmp(c8->pixels, a8->pixels, 160 * 128), 0);
    EXPECT_EQ(memcmp(c8->palette, a8->palette, 1024), 0);
    TestBitmap d18(160, 128, 18);
    // Depth 18 to 18 copies the words as they are.
    fx_dummy_render(nullptr, c18, nullptr, d18, 0, 0);
    EXPECT_EQ(memcmp(c18->pixels, d18->pixels, 160 * 128 * 4), 0);
    // A taller source: its first rows are copied.
    TestBitmap tall(160, 130, 8);
    fill_picture(tall, 5);
    // A source with more rows than the destination is allowed; only its first 128 rows are copied.
    fx_dummy_render(nullptr, tall, nullptr, c8, 0, 0);
    EXPECT_EQ(memcmp(c8->pixels, tall->pixels, 160 * 128), 0);
}

TEST(Dummy, FatalErrors) {
    TestBitmap a(160, 128, 8), a18(160, 128, 18), c8(160, 128, 8), narrow(128, 128, 18);
    TestBitmap c18(160, 128, 18), shortsrc(160, 100, 8);
    // The source and destination widths must match exactly.
    EXPECT_FATAL(fx_dummy_render(nullptr, a, nullptr, narrow, 0, 0), "dummy xsize is not the same");
    // Depth 18 to 8 is not supported.
    EXPECT_FATAL(fx_dummy_render(nullptr, a18, nullptr, c8, 0, 0),
                 "dummy don\xB4t support true to pal");
    // A source shorter than the destination is fatal.
    EXPECT_FATAL(fx_dummy_render(nullptr, shortsrc, nullptr, c18, 0, 0),
                 "dummy source pic has fewer rows than dest pic");
}
