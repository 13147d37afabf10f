// Tests of the shared pixel kernels (each fast path against its scalar path)
// and of the window, which must show exactly the colours the captures show.
#include "platform/g_screen.h"
#include "platform/px_kernels.h"
#include "qv_test.h"

#include <SDL.h>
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
    };
    std::vector<uint16_t> src = random_values<uint16_t>(333, 7, {0, 0xFFFF, 0xF800, 0x07E0, 0x1F});
    for (const Case &c : formats) {
        for (int scale : {1, 2, 3, 4, 5, 7}) {
            for (int n : {320, 13, 7}) {
                size_t bytes = (size_t)n * scale * c.f.bytes;
                std::vector<uint8_t> fast(bytes + 16, 0xAB), slow(bytes + 16, 0xAB);
                px_widen565(src.data(), n, c.f, scale, fast.data());
                px_widen565_scalar(src.data(), n, c.f, scale, slow.data());
                ASSERT_EQ(fast, slow) << c.name << " scale " << scale << " n " << n;
            }
        }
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
        for (int x = 0; x < n; x++) ASSERT_EQ(slow[2 * x], g_frame565(&src[4 * (size_t)x]));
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
        auto check = [&](const char *when) {
            const SDL_PixelFormat *f = s->format;
            for (int y = 0; y < SCREEN_H * scale; y++) {
                for (int x = 0; x < SCREEN_W * scale; x++) {
                    uint32_t r, g, b, got = 0;
                    widen_rgb(g_screen[(y / scale) * SCREEN_W + x / scale], r, g, b);
                    uint32_t want = (r >> f->Rloss) << f->Rshift | (g >> f->Gloss) << f->Gshift |
                                    (b >> f->Bloss) << f->Bshift;
                    memcpy(&got, (uint8_t *)s->pixels + y * s->pitch + x * f->BytesPerPixel,
                           f->BytesPerPixel);
                    ASSERT_EQ(got, want) << when << " scale " << scale << " at " << x << "," << y;
                }
            }
        };
        g_update(frame.data());
        check("first frame");
        for (int i = 0; i < 160 * 4 * 5; i++) frame[160 * 4 * 60 + i] ^= 21; // rows 60..64
        g_update(frame.data());
        check("changed rows");
        with_borders = 0;
        g_update(frame.data());
        check("doubled");
        g_shutdown();
    }
    g_mode = mode;
    g_scale = scale0;
}
