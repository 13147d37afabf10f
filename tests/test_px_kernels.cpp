// Tests of the shared pixel kernels (each fast path against its scalar path)
// and of the window, which must show exactly the colours the captures show.
#include "platform/g_screen.h"
#include "platform/px_kernels.h"
#include "platform/q_num.h"
#include "platform/s_sound.h"
#include "qv_test.h"
#include "warp/bgzoom.h"

#include <SDL.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Random values with the extremes mixed in, so saturation and sign edges are hit.
template <typename T>
std::vector<T> random_values(size_t n, uint32_t seed, std::vector<T> extremes) {
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = (rng() % 4 == 0) ? extremes[rng() % extremes.size()] : (T)rng();
    return v;
}

// The captures' widening of one 5-6-5 pixel to 8-bit red, green, blue.
void widen_rgb(uint16_t c, uint32_t &r, uint32_t &g, uint32_t &b) {
    uint32_t r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
    r = r5 << 3 | r5 >> 2;
    g = g6 << 2 | g6 >> 4;
    b = b5 << 3 | b5 >> 2;
}

// Runs f on every vector path this CPU has: AVX2 (where it has it), SSE2, and
// SSE2 with the browser build's lane-filled lookups, each named for the failure message.
template <typename F> void on_every_path(F f) {
    const bool saved = px_avx2, saved_lanes = px_lanes;
    const struct {
        bool avx2, lanes;
        const char *name;
    } paths[] = {{true, false, "avx2"}, {false, false, "sse2"}, {false, true, "lanes"}};
    for (const auto &p : paths) {
        if (p.avx2 && !saved) continue;
        px_avx2 = p.avx2;
        px_lanes = p.lanes;
        f(p.name);
    }
    px_avx2 = saved;
    px_lanes = saved_lanes;
}

} // namespace

TEST(PxKernels, Widen565MatchesScalarInEveryFormatAndScale) {
    struct Case {
        const char *name;
        PxFormat f;
    } formats[] = {
        {"xrgb8888", px_format(4, 16, 8, 0, 0, 0, 0)},
        {"xbgr8888", px_format(4, 0, 8, 16, 0, 0, 0)},
        {"rgbx8888", px_format(4, 24, 16, 8, 0, 0, 0)},
        {"rgb888", px_format(3, 16, 8, 0, 0, 0, 0)},
        {"rgb565", px_format(2, 11, 5, 0, 3, 2, 3)},
        {"rgb555", px_format(2, 10, 5, 0, 3, 3, 3)},
        {"rgb888 red first", px_format(3, 0, 8, 16, 0, 0, 0)},
    };
    std::vector<uint16_t> src = random_values<uint16_t>(333, 7, {0, 0xFFFF, 0xF800, 0x07E0, 0x1F});
    std::vector<uint16_t> pairs(src.size()); // the doubled presentation's rows
    for (size_t i = 0; i < src.size(); i++) pairs[i] = src[i & ~(size_t)1];
    for (const Case &c : formats) {
        for (int scale : {1, 2, 3, 4, 5, 7}) {
            for (int n : {320, 14, 13, 7}) {
                size_t bytes = (size_t)n * scale * c.f.bytes;
                std::vector<uint8_t> fast(bytes + 16, 0xAB), slow(bytes + 16, 0xAB);
                px_widen565(src.data(), n, c.f, scale, fast.data());
                px_widen565_scalar(src.data(), n, c.f, scale, slow.data());
                ASSERT_EQ(fast, slow) << c.name << " scale " << scale << " n " << n;
                if (n % 2) continue;
                px_widen565_pairs(pairs.data(), n, c.f, scale, fast.data());
                px_widen565_scalar(pairs.data(), n, c.f, scale, slow.data());
                ASSERT_EQ(fast, slow) << c.name << " pairs, scale " << scale << " n " << n;
            }
        }
    }
    // Every 5-6-5 colour, in the formats of the vector paths.
    std::vector<uint16_t> every(65536);
    for (size_t i = 0; i < every.size(); i++) every[i] = (uint16_t)i;
    for (int k : {0, 1, 3}) {
        std::vector<uint8_t> fast(every.size() * 4), slow(every.size() * 4);
        px_widen565(every.data(), (int)every.size(), formats[k].f, 1, fast.data());
        px_widen565_scalar(every.data(), (int)every.size(), formats[k].f, 1, slow.data());
        ASSERT_EQ(fast, slow) << formats[k].name << ", every colour";
    }
    // The scalar path itself: white is FFFFFF, not F8FCF8; 5-6-5 is the identity.
    uint8_t out[4];
    uint16_t white = 0xFFFF;
    px_widen565_scalar(&white, 1, formats[0].f, 1, out);
    EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16, 0xFFFFFF);
    for (uint16_t c : src) {
        uint16_t back;
        px_widen565_scalar(&c, 1, formats[4].f, 1, (uint8_t *)&back);
        ASSERT_EQ(back, c);
    }
}

TEST(PxKernels, PutRowsCopiesIntoEveryRowAndNothingElse) {
    // Streaming stores need 16-byte rows and addresses (a row of 64-byte pieces
    // and a tail of 16); odd ones take the plain copy.
    struct Case {
        size_t offset, bytes, pitch;
    } cases[] = {{0, 1280, 1280}, {0, 1280, 1296}, {4, 1280, 1280},
                 {0, 12, 20},     {0, 960, 968},   {0, 976, 992}};
    alignas(16) uint8_t row[1280];
    for (size_t i = 0; i < sizeof row; i++) row[i] = (uint8_t)(i * 7 + 1);
    for (const Case &c : cases) {
        const int rows = 3;
        std::vector<uint8_t> dst(c.offset + c.pitch * rows + 16, 0xEE);
        uint8_t *base = dst.data() + (16 - (uintptr_t)dst.data() % 16) % 16;
        const size_t at = (size_t)(base - dst.data()) + c.offset;
        std::vector<uint8_t> want = dst;
        for (int r = 0; r < rows; r++) memcpy(&want[at + r * c.pitch], row, c.bytes);
        px_put_rows(row, c.bytes, base + c.offset, c.pitch, rows);
        px_put_done();
        ASSERT_EQ(dst, want) << "offset " << c.offset << " bytes " << c.bytes;
    }
}

TEST(PxKernels, Frame565MatchesScalarOnAnyBytes) {
    // Frame bytes above 63 cannot come from the effects, but the conversion is
    // defined for them (bits falling off the 16-bit result) and must agree.
    for (int n : {160, 9, 1}) {
        std::vector<uint8_t> src =
            random_values<uint8_t>(4 * (size_t)n, n, {0, 1, 63, 64, 127, 128, 255});
        std::vector<uint16_t> fast(2 * (size_t)n + 4, 0xABCD), slow(2 * (size_t)n + 4, 0xABCD);
        px_frame565x2(src.data(), n, fast.data());
        px_frame565x2_scalar(src.data(), n, slow.data());
        ASSERT_EQ(fast, slow) << n;
        for (int x = 0; x < n; x++) ASSERT_EQ(slow[2 * x], px_frame565(&src[4 * (size_t)x]));
    }
}

// The window (SDL's dummy driver, a 32-bit surface) holds exactly the captures'
// widening of g_screen at every scale, also after a frame changes only some rows
// and after a switch of presentation.
TEST(Screen, WindowShowsExactlyTheCapturedColours) {
    m_datadir = QV_BINARY_DIR "/data";
    GMode mode = g_mode;
    int scale0 = g_scale;
    g_mode = G_HEADLESS;
    std::vector<uint8_t> frame = random_values<uint8_t>(160 * 128 * 4, 3, {0, 63});
    for (uint8_t &b : frame) b &= 63;
    for (int scale : {1, 3}) {
        g_scale = scale;
        with_borders = 1;
        borderflag = 0;
        g_init();
        SDL_Surface *s = SDL_GetVideoSurface();
        ASSERT_NE(s, nullptr);
        ASSERT_GE(s->format->BytesPerPixel, 2);
        // The window must show `screen` (g_screen, or g_screen under the overlay).
        auto check = [&](const char *when, const uint16_t *screen = g_screen) {
            const SDL_PixelFormat *f = s->format;
            for (int y = 0; y < SCREEN_H * scale; y++) {
                for (int x = 0; x < SCREEN_W * scale; x++) {
                    uint32_t r, g, b, got = 0;
                    widen_rgb(screen[(y / scale) * SCREEN_W + x / scale], r, g, b);
                    uint32_t want = (r >> f->Rloss) << f->Rshift | (g >> f->Gloss) << f->Gshift |
                                    (b >> f->Bloss) << f->Bshift;
                    memcpy(&got, (uint8_t *)s->pixels + y * s->pitch + x * f->BytesPerPixel,
                           f->BytesPerPixel);
                    ASSERT_EQ(got, want) << when << " scale " << scale << " at " << x << "," << y;
                }
            }
        };
        auto change_rows = [&] { // frame rows 60..64
            for (int i = 0; i < 160 * 4 * 5; i++) frame[160 * 4 * 60 + i] ^= 21;
        };
        g_update(frame.data());
        check("first frame");
        change_rows();
        g_update(frame.data());
        check("changed rows");
        with_borders = 0;
        g_update(frame.data());
        check("doubled");
        change_rows();
        g_update(frame.data());
        check("doubled, changed rows");
        // An overlay over one band, shown without a new frame, then taken away.
        g_overlay = [](uint16_t *screen) {
            for (int i = SCREEN_W * 33 + 5; i < SCREEN_W * 41; i++) screen[i] = 0xF81F;
        };
        g_present();
        std::vector<uint16_t> under(g_screen, g_screen + SCREEN_W * SCREEN_H);
        g_overlay(under.data());
        check("overlay", under.data());
        change_rows();
        g_update(frame.data());
        under.assign(g_screen, g_screen + SCREEN_W * SCREEN_H);
        g_overlay(under.data());
        check("overlay, changed rows", under.data());
        g_overlay = nullptr;
        g_present();
        check("overlay gone");
        with_borders = 1;
        borderflag = 0;
        g_update(frame.data());
        check("bordered again");
        g_shutdown();
    }
    g_mode = mode;
    g_scale = scale0;
}

TEST(PxKernels, CombinesMatchScalarAlsoInPlace) {
    // Words with every byte in 0..63 (what the effects make) and any words at all.
    std::vector<uint32_t> x =
        random_values<uint32_t>(1003, 1, {0, 0x3f3f3f3f, 0xFFFFFFFF, 0x40404040});
    std::vector<uint32_t> y =
        random_values<uint32_t>(1003, 2, {0, 0x3f3f3f3f, 0x01010101, 0x80000000});
    std::vector<uint32_t> x6 = x, y6 = y;
    for (uint32_t &v : x6) v &= 0x3f3f3f3f;
    for (uint32_t &v : y6) v &= 0x3f3f3f3f;
    on_every_path([&](const char *path) {
        for (PxCombine op :
             {PX_ADD_CLAMP, PX_ADD_WRAP, PX_SUB_CLAMP, PX_SUB_WRAP, PX_MIX50, PX_MIX25}) {
            for (const auto *in : {&x, &x6}) {
                const std::vector<uint32_t> &a = *in, &b = in == &x ? y : y6;
                std::vector<uint32_t> want(a.size()), got(a.size());
                px_combine_scalar(op, a.data(), b.data(), want.data(), a.size());
                px_combine(op, a.data(), b.data(), got.data(), a.size());
                ASSERT_EQ(got, want) << path << " op " << op;
                std::vector<uint32_t> ina = a, inb = b;
                px_combine(op, ina.data(), b.data(), ina.data(), a.size());
                px_combine(op, a.data(), inb.data(), inb.data(), a.size());
                ASSERT_EQ(ina, want) << path << " into the first, op " << op;
                ASSERT_EQ(inb, want) << path << " into the second, op " << op;
            }
        }
    });
    // The scalar words themselves on the clamping edges.
    EXPECT_EQ(px_add_clamp1(0x003f2001, 0x00012040), 0x003f3f3f);
    EXPECT_EQ(px_sub_clamp1(0x00102030, 0x00201010), 0x00001020);
}

TEST(PxKernels, FadeRowMatchesScalarAlsoWithOutOfRangeChannels) {
    std::vector<int8_t> table(65536);
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) table[i * 256 + j] = (int8_t)((j - 128) * i / 256);
    struct Case {
        uint32_t mask; // which bits of A and B may be set
        uint32_t pos, step;
    } cases[] = {
        {0x3f3f3f3f, 254 << 8, 0},            // channels in range, level fixed
        {0x3f3f3f3f, 0, 0x0199},              // a ramp over all levels
        {0x3f3f3fff, 0xffffff00, 0x7fffffff}, // wrapping level, byte 0 in use
        {0x7f7f7f7f, 123 << 8, 0xfffffe01},   // channels up to 127, falling level
        {0xffffffff, 77 << 8, 0x0301},        // any bytes: the table fallback
    };
    on_every_path([&](const char *path) {
        for (const Case &c : cases) {
            for (int n : {160, 11}) {
                std::vector<uint32_t> a =
                    random_values<uint32_t>(n, n, {0, 0xffffffff, 0x3f3f3f3f});
                std::vector<uint32_t> b =
                    random_values<uint32_t>(n, n + 1, {0, 0xffffffff, 0x80808080});
                for (uint32_t &v : a) v &= c.mask;
                for (uint32_t &v : b) v &= c.mask;
                std::vector<uint32_t> dst = random_values<uint32_t>(n, 5, {0}), want = dst,
                                      got = dst;
                px_fade_row_scalar(a.data(), b.data(), want.data(), n, c.pos, c.step, table.data());
                px_fade_row(a.data(), b.data(), got.data(), n, c.pos, c.step, table.data());
                ASSERT_EQ(got, want)
                    << path << std::hex << " " << c.mask << " " << c.pos << " " << c.step;
                std::vector<uint32_t> inb = b, want_in = b;
                px_fade_row_scalar(a.data(), want_in.data(), want_in.data(), n, c.pos, c.step,
                                   table.data());
                px_fade_row(a.data(), inb.data(), inb.data(), n, c.pos, c.step, table.data());
                ASSERT_EQ(inb, want_in) << path << " in place " << std::hex << c.mask;
            }
        }
    });
}

TEST(PxKernels, PaletteScalingMatchesTheSafeTruncation) {
    std::vector<uint8_t> pal(1024);
    for (int i = 0; i < 1024; i++) pal[i] = (uint8_t)(i * 37 + i / 4);
    pal[0] = 255, pal[1] = 0;
    const float weights[] = {0.0f,  1.0f,   0.37f,      -0.61f,      1.0e-30f,
                             -0.0f, 255.9f, 1048575.9f, -1048575.9f, 1048576.0f,
                             3e9f,  -3e9f,  NAN,        INFINITY,    -INFINITY};
    for (float w : weights) {
        std::vector<uint8_t> got(1024), fast(1024);
        px_scale_bytes(pal.data(), w, fast.data(), 1023); // an odd length: the tail too
        px_scale_bytes_scalar(pal.data(), w, got.data(), 1023);
        for (int i = 0; i < 1023; i++) {
            ASSERT_EQ(got[i], (uint8_t)q_trunc((float)pal[i] * w)) << w << " " << i;
            ASSERT_EQ(fast[i], got[i]) << w << " " << i;
        }
    }
}

TEST(PxKernels, AddThroughTablesMatchesScalar) {
    // Tables as the effects make them (the crossfade's weighted pair sums below 64)
    // and tables of any words at all, whose sums carry from byte to byte.
    std::vector<uint32_t> ta = random_values<uint32_t>(256, 11, {0, 0x3f3f3f3f, 0xffffffff});
    std::vector<uint32_t> tb = random_values<uint32_t>(256, 12, {0, 0x3f3f3f3f, 0x80808080});
    std::vector<uint32_t> ta6 = ta, tb6 = tb;
    for (uint32_t &v : ta6) v &= 0x3f3f3f3f;
    for (uint32_t &v : tb6) v &= 0x1f1f1f1f;
    struct Tables {
        const std::vector<uint32_t> &a, &b;
    } tables[] = {{ta6, tb6}, {ta, tb}};
    on_every_path([&](const char *path) {
        for (const Tables &t : tables) {
            for (int n : {160, 128, 13, 3}) {
                std::vector<uint8_t> sa = random_values<uint8_t>(n, 1, {0, 255}),
                                     sb = random_values<uint8_t>(n, 2, {0, 255});
                std::vector<uint32_t> row(n), row_want(n);
                px_lookup_row_scalar(sa.data(), t.a.data(), row_want.data(), n);
                px_lookup_row(sa.data(), t.a.data(), row.data(), n);
                ASSERT_EQ(row, row_want) << path << " " << n;
                std::vector<uint32_t> d = random_values<uint32_t>(n, 3, {0, 0x3f3f3f3f});
                for (uint32_t &v : d) v &= 0x3f3f3f3f;
                std::vector<uint32_t> want = d, got = d;
                px_add_lookup_scalar(want.data(), sa.data(), t.a.data(), n);
                px_add_lookup(got.data(), sa.data(), t.a.data(), n);
                ASSERT_EQ(got, want) << path << " " << n;
                want = got = d;
                px_add_lookup2_scalar(want.data(), sa.data(), t.a.data(), sb.data(), t.b.data(), n);
                px_add_lookup2(got.data(), sa.data(), t.a.data(), sb.data(), t.b.data(), n);
                ASSERT_EQ(got, want) << path << " " << n;
            }
        }
    });
}

TEST(PxKernels, TileBlockMatchesScalar) {
    std::vector<uint8_t> tex = random_values<uint8_t>(65536, 21, {0, 255});
    std::vector<uint32_t> lut = random_values<uint32_t>(256, 22, {0, 0xffffffff});
    const PxTileBlock blocks[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0x12345, 0xfff00, 0x100, 0x80, 0x1ff, -0x2ff, 3, -5},
        {0xffffff00, 0x7fffff00, 0xfffffff0, 0x10, INT32_MAX, INT32_MIN, INT32_MAX, -1},
        {0xdeadbeef, 0xcafef00d, 0x9e3779b9, 0x7f4a7c15, -123456, 987654, -77, 99},
    };
    on_every_path([&](const char *path) {
        for (const PxTileBlock &b : blocks) {
            std::vector<uint32_t> want(8 * 11, 1), got(8 * 11, 1); // rows 11 pixels apart
            px_tile_block_scalar(tex.data(), lut.data(), want.data(), 11, b);
            px_tile_block(tex.data(), lut.data(), got.data(), 11, b);
            ASSERT_EQ(got, want) << path << " " << b.u0;
        }
    });
}

// The blur row on words of any bits (sums that carry and wrap), also in place.
TEST(PxKernels, BlurRowMatchesScalarAlsoInPlace) {
    on_every_path([&](const char *path) {
        for (int n : {160, 21, 13, 3}) {
            std::vector<uint32_t> up = random_values<uint32_t>(n, 51, {0, 0xffffffff, 0x3f3f3f3f});
            std::vector<uint32_t> low = random_values<uint32_t>(n, 52, {0, 0x80808080});
            std::vector<uint32_t> want(n), got(n, 7);
            px_blur_row_scalar(up.data(), low.data(), want.data(), n);
            px_blur_row(up.data(), low.data(), got.data(), n);
            ASSERT_EQ(got, want) << path << " " << n;
            px_blur_row(up.data(), low.data(), up.data(), n);
            ASSERT_EQ(up, want) << path << " in place " << n;
        }
    });
}

TEST(PxKernels, SampleScalingMatchesScalarOnEveryByte) {
    std::vector<int8_t> all(256 * 3 + 5);
    for (size_t i = 0; i < all.size(); i++) all[i] = (int8_t)(i * 7);
    std::vector<int8_t> want = all, got = all;
    px_three_quarters_scalar(want.data(), want.size());
    px_three_quarters(got.data(), got.size());
    EXPECT_EQ(got, want);
    for (int s = -128; s < 128; s++) ASSERT_EQ(s_scale((int8_t)s), (3 * s) / 4) << s;
}

TEST(PxKernels, ZoomRowMatchesScalarUpToTheLastPictureRow) {
    std::vector<uint8_t> pic = random_values<uint8_t>(16384, 31, {0, 255});
    std::vector<uint32_t> wa = random_values<uint32_t>(256, 32, {0, 0xffffffff});
    std::vector<uint32_t> wb = random_values<uint32_t>(256, 33, {0, 0x3f3f3f3f});
    std::vector<int32_t> ta(256), tb(256);
    std::vector<uint8_t> cols = random_values<uint8_t>(512, 34, {0, 127});
    for (int i = 0; i < 256; i++) ta[i] = cols[i] & 127, tb[i] = cols[256 + i] & 127;
    for (int row : {0, 64, 126, 127}) { // the last rows leave fewer than 131 bytes readable
        for (int n : {160, 13}) {
            const uint8_t *ra = pic.data() + row * 128, *rb = pic.data() + (127 - row) * 128;
            size_t readable = 16384 - (size_t)std::max(row, 127 - row) * 128;
            std::vector<uint32_t> want(n), got(n);
            px_zoom2_row_scalar(ra, ta.data(), wa.data(), rb, tb.data(), wb.data(), want.data(), n);
            px_zoom2_row(ra, ta.data(), wa.data(), rb, tb.data(), wb.data(), got.data(), n,
                         readable);
            ASSERT_EQ(got, want) << row << " " << n;
        }
    }
}

// The background zoom's crossfade tables take plain truncation only where it
// equals the safe rule; NaN, infinities and huge weights keep the safe rule.
TEST(PxKernels, CrossfadePalettesMatchTheSafeTruncation) {
    std::vector<uint8_t> pa(1024), pb(1024);
    for (int i = 0; i < 1024; i++) pa[i] = (uint8_t)(i * 13), pb[i] = (uint8_t)(255 - i * 7);
    const float values[] = {0.0f, 0.5f, 1.0f, 0.999f, -0.3f, 2.5f, 3e9f, NAN, INFINITY, -INFINITY};
    for (float g : values) {
        for (float bright : values) {
            uint32_t a[256], b[256];
            crossfade_palettes(pa.data(), pb.data(), g, bright, a, b);
            const uint8_t *ta = (const uint8_t *)a, *tb = (const uint8_t *)b;
            for (int i = 0; i < 1024; i++) {
                int8_t ra = (int8_t)q_trunc((float)pa[i] * g),
                       rb = (int8_t)q_trunc((float)pb[i] * g);
                ASSERT_EQ(ta[i], (uint8_t)q_trunc((float)(pa[i] - ra) * bright))
                    << g << " " << bright;
                ASSERT_EQ(tb[i], (uint8_t)q_trunc((float)rb * bright)) << g << " " << bright;
            }
        }
    }
}

// Every 5-6-5 colour through the YUV conversion: alone, pixel-doubled (the
// fast path for doubled screens), and in short rows that end in the narrower
// paths; the scalar path against the matrix at the clamping extremes.
TEST(PxKernels, YuvMatchesScalarOnEveryColour) {
    std::vector<uint16_t> all(65536), doubled(131072), mixed(65536);
    for (uint32_t c = 0; c < 65536; c++) {
        all[c] = (uint16_t)c;
        doubled[2 * c] = doubled[2 * c + 1] = (uint16_t)(c * 40503u);
        // Pairs equal except now and then, so a group is doubled or not at random.
        mixed[c] = (uint16_t)((c / 2) * 40503u + (c % 97 == 0));
    }
    for (const std::vector<uint16_t> *src : {&all, &doubled, &mixed}) {
        for (int n : {(int)src->size(), 320, 48, 47, 31, 16, 5}) {
            std::vector<uint8_t> want(3 * (size_t)n), got(3 * (size_t)n, 0xAB);
            px_yuv444_scalar(src->data(), n, want.data(), want.data() + n, want.data() + 2 * n);
            px_yuv444(src->data(), n, got.data(), got.data() + n, got.data() + 2 * n);
            ASSERT_EQ(got, want) << n;
        }
    }
    const struct {
        uint16_t c;
        uint8_t y, cb, cr;
    } cases[] = {
        {0x0000, 0, 128, 128}, {0xFFFF, 255, 128, 128}, {0x001F, 29, 255, 107},
        {0xF800, 76, 85, 255}, {0x07E0, 150, 44, 21},   {0x8410, 131, 129, 129},
    };
    for (const auto &k : cases) {
        uint8_t y, cb, cr;
        px_yuv444_scalar(&k.c, 1, &y, &cb, &cr);
        EXPECT_EQ(y, k.y) << std::hex << k.c;
        EXPECT_EQ(cb, k.cb) << std::hex << k.c;
        EXPECT_EQ(cr, k.cr) << std::hex << k.c;
    }
}
