// px_kernels.cpp: shared pixel loops, scalar and SSE2.
#include "px_kernels.h"

#include "g_screen.h"

#include <cstring>
#include <initializer_list>

#if PX_SSE2
#include <emmintrin.h>
#endif

PxFormat px_format(int bytes, int rshift, int gshift, int bshift, int rloss, int gloss, int bloss) {
    PxFormat f{};
    f.bytes = bytes;
    f.rshift = rshift, f.gshift = gshift, f.bshift = bshift;
    f.rloss = rloss, f.gloss = gloss, f.bloss = bloss;
    for (uint32_t v = 0; v < 32; v++) {
        uint32_t w = v << 3 | v >> 2;
        f.r[v] = (w >> rloss) << rshift;
        f.b[v] = (w >> bloss) << bshift;
    }
    for (uint32_t v = 0; v < 64; v++) f.g[v] = ((v << 2 | v >> 4) >> gloss) << gshift;
    return f;
}

static inline uint32_t widen_one(uint16_t c, const PxFormat &f) {
    return f.r[c >> 11] | f.g[(c >> 5) & 63] | f.b[c & 31];
}

static inline void put_pixel(uint8_t *d, uint32_t v, int bytes) {
    if (bytes == 4) {
        memcpy(d, &v, 4);
    } else if (bytes == 2) {
        uint16_t h = (uint16_t)v;
        memcpy(d, &h, 2);
    } else {
        for (int i = 0; i < bytes; i++) d[i] = (uint8_t)(v >> (8 * i));
    }
}

void px_widen565_scalar(const uint16_t *src, int n, const PxFormat &f, int scale, uint8_t *dst) {
    const int b = f.bytes;
    for (int x = 0; x < n; x++) {
        uint32_t v = widen_one(src[x], f);
        for (int s = 0; s < scale; s++, dst += b) put_pixel(dst, v, b);
    }
}

#if PX_SSE2
// Eight 5-6-5 pixels to eight 32-bit pixels of 8-bit channels.
static inline __attribute__((always_inline)) void
widen8_32(__m128i c, bool std, __m128i rs, __m128i gs, __m128i bs, __m128i &lo, __m128i &hi) {
    const __m128i m6 = _mm_set1_epi16(63), m5 = _mm_set1_epi16(31);
    __m128i r = _mm_srli_epi16(c, 11);
    __m128i g = _mm_and_si128(_mm_srli_epi16(c, 5), m6);
    __m128i b = _mm_and_si128(c, m5);
    r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    if (std) { // red, green, blue in bytes 2, 1, 0: two unpacks place them
        const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
        lo = _mm_unpacklo_epi16(gb, r);
        hi = _mm_unpackhi_epi16(gb, r);
        return;
    }
    const __m128i z = _mm_setzero_si128();
    lo = _mm_or_si128(_mm_or_si128(_mm_sll_epi32(_mm_unpacklo_epi16(r, z), rs),
                                   _mm_sll_epi32(_mm_unpacklo_epi16(g, z), gs)),
                      _mm_sll_epi32(_mm_unpacklo_epi16(b, z), bs));
    hi = _mm_or_si128(_mm_or_si128(_mm_sll_epi32(_mm_unpackhi_epi16(r, z), rs),
                                   _mm_sll_epi32(_mm_unpackhi_epi16(g, z), gs)),
                      _mm_sll_epi32(_mm_unpackhi_epi16(b, z), bs));
}
#endif

void px_widen565(const uint16_t *src, int n, const PxFormat &f, int scale, uint8_t *dst) {
#if PX_SSE2
    if (f.bytes == 4 && f.rloss == 0 && f.gloss == 0 && f.bloss == 0 && scale >= 1) {
        const __m128i rs = _mm_cvtsi32_si128(f.rshift), gs = _mm_cvtsi32_si128(f.gshift),
                      bs = _mm_cvtsi32_si128(f.bshift);
        const bool std = f.rshift == 16 && f.gshift == 8 && f.bshift == 0;
        int x = 0;
        for (; x + 8 <= n; x += 8) {
            __m128i lo, hi;
            widen8_32(_mm_loadu_si128((const __m128i *)(src + x)), std, rs, gs, bs, lo, hi);
            if (scale == 1) {
                _mm_storeu_si128((__m128i *)dst, lo);
                _mm_storeu_si128((__m128i *)(dst + 16), hi);
                dst += 32;
            } else if (scale == 2) {
                _mm_storeu_si128((__m128i *)dst, _mm_unpacklo_epi32(lo, lo));
                _mm_storeu_si128((__m128i *)(dst + 16), _mm_unpackhi_epi32(lo, lo));
                _mm_storeu_si128((__m128i *)(dst + 32), _mm_unpacklo_epi32(hi, hi));
                _mm_storeu_si128((__m128i *)(dst + 48), _mm_unpackhi_epi32(hi, hi));
                dst += 64;
            } else if (scale == 3) {
                // a b c d -> a a a b | b b c c | c d d d
                for (__m128i v : {lo, hi}) {
                    _mm_storeu_si128((__m128i *)dst, _mm_shuffle_epi32(v, 0x40));
                    _mm_storeu_si128((__m128i *)(dst + 16), _mm_shuffle_epi32(v, 0xA5));
                    _mm_storeu_si128((__m128i *)(dst + 32), _mm_shuffle_epi32(v, 0xFE));
                    dst += 48;
                }
            } else {
                // Each pixel in stores of four; the last store of a pixel may
                // overlap the one before it and is overwritten by the next pixel.
                alignas(16) uint32_t v[8];
                _mm_store_si128((__m128i *)v, lo);
                _mm_store_si128((__m128i *)(v + 4), hi);
                for (int i = 0; i < 8; i++, dst += 4 * scale) {
                    const __m128i w = _mm_set1_epi32((int)v[i]);
                    for (int s = 0; s < scale - 4; s += 4)
                        _mm_storeu_si128((__m128i *)(dst + 4 * s), w);
                    _mm_storeu_si128((__m128i *)(dst + 4 * (scale - 4)), w);
                }
            }
        }
        px_widen565_scalar(src + x, n - x, f, scale, dst);
        return;
    }
#endif
    px_widen565_scalar(src, n, f, scale, dst);
}

void px_frame565x2_scalar(const uint8_t *src, int n, uint16_t *dst) {
    for (int x = 0; x < n; x++, src += 4) {
        uint16_t c = g_frame565(src);
        dst[2 * x] = c;
        dst[2 * x + 1] = c;
    }
}

void px_frame565x2(const uint8_t *src, int n, uint16_t *dst) {
    int x = 0;
#if PX_SSE2
    // On the pixel word p: red (p << 2) & 0xF800, green (p >> 11) & 0x1FE0
    // (its top bits fall off the 16-bit result), blue p >> 25.
    const __m128i rm = _mm_set1_epi32(0xF800), gm = _mm_set1_epi32(0x1FE0);
    auto four = [&](__m128i p) {
        __m128i c = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(p, 2), rm),
                                              _mm_and_si128(_mm_srli_epi32(p, 11), gm)),
                                 _mm_srli_epi32(p, 25));
        return _mm_srai_epi32(_mm_slli_epi32(c, 16), 16); // signed, so the pack keeps the bits
    };
    for (; x + 8 <= n; x += 8) {
        __m128i a = four(_mm_loadu_si128((const __m128i *)(src + 4 * x)));
        __m128i b = four(_mm_loadu_si128((const __m128i *)(src + 4 * x + 16)));
        __m128i c = _mm_packs_epi32(a, b);
        _mm_storeu_si128((__m128i *)(dst + 2 * x), _mm_unpacklo_epi16(c, c));
        _mm_storeu_si128((__m128i *)(dst + 2 * x + 8), _mm_unpackhi_epi16(c, c));
    }
#endif
    px_frame565x2_scalar(src + 4 * x, n - x, dst + 2 * x);
}
