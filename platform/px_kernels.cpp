// px_kernels.cpp: shared pixel loops, scalar and SSE2.
#include "px_kernels.h"

#include "q_num.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#if PX_SSE2
#include <emmintrin.h>
#endif
// AVX2 is chosen at run time, and for integer pixel loops only.
#if PX_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PX_AVX2_DISPATCH 1
#else
#define PX_AVX2_DISPATCH 0
#endif

#if PX_AVX2_DISPATCH
bool px_avx2 = __builtin_cpu_supports("avx2");
#else
bool px_avx2 = false;
#endif
#if defined(__wasm_simd128__)
bool px_lanes = true;
#else
bool px_lanes = false;
#endif

#if PX_AVX2_DISPATCH
// Lane j: first + j * step (wrapping).
__attribute__((target("avx2"))) static inline __m256i lanes8(uint32_t first, uint32_t step) {
    const __m256i j = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_add_epi32(_mm256_set1_epi32((int)first),
                            _mm256_mullo_epi32(_mm256_set1_epi32((int)step), j));
}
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
    // A channel moved to the top of a 16-bit lane, times 0x0108 (5 bits) or
    // 0x0104 (6 bits), keeps in its high half v << 3 | v >> 2 (or v << 2 | v >> 4):
    // the two copies do not overlap and nothing carries out of the low half.
    const __m128i k5 = _mm_set1_epi16(0x0108), k6 = _mm_set1_epi16(0x0104);
    const __m128i r = _mm_mulhi_epu16(_mm_and_si128(c, _mm_set1_epi16((short)0xF800)), k5);
    const __m128i g =
        _mm_mulhi_epu16(_mm_and_si128(_mm_slli_epi16(c, 5), _mm_set1_epi16((short)0xFC00)), k6);
    const __m128i b = _mm_mulhi_epu16(_mm_slli_epi16(c, 11), k5);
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

// Eight 32-bit pixels, each `scale` times side by side; dst moves past them.
static inline __attribute__((always_inline)) void store_scaled(__m128i lo, __m128i hi, int scale,
                                                               uint8_t *&dst) {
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
    } else if (scale == 4) {
        for (__m128i v : {lo, hi}) {
            _mm_storeu_si128((__m128i *)dst, _mm_shuffle_epi32(v, 0x00));
            _mm_storeu_si128((__m128i *)(dst + 16), _mm_shuffle_epi32(v, 0x55));
            _mm_storeu_si128((__m128i *)(dst + 32), _mm_shuffle_epi32(v, 0xAA));
            _mm_storeu_si128((__m128i *)(dst + 48), _mm_shuffle_epi32(v, 0xFF));
            dst += 64;
        }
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
            for (int s = 0; s < scale - 4; s += 4) _mm_storeu_si128((__m128i *)(dst + 4 * s), w);
            _mm_storeu_si128((__m128i *)(dst + 4 * (scale - 4)), w);
        }
    }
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
            store_scaled(lo, hi, scale, dst);
        }
        px_widen565_scalar(src + x, n - x, f, scale, dst);
        return;
    }
    if (f.bytes == 3 && f.rloss == 0 && f.gloss == 0 && f.bloss == 0 && scale == 1) {
        const __m128i rs = _mm_cvtsi32_si128(f.rshift), gs = _mm_cvtsi32_si128(f.gshift),
                      bs = _mm_cvtsi32_si128(f.bshift);
        const __m128i low3 = _mm_set1_epi64x(0xFFFFFF), first = _mm_set_epi64x(0, -1);
        // Four 32-bit pixels to their twelve low bytes: each 64-bit half
        // closes up to six bytes, then the upper half moves next to the lower.
        auto pack12 = [&](__m128i v, uint8_t *d) {
            const __m128i six =
                _mm_or_si128(_mm_and_si128(v, low3), _mm_slli_epi64(_mm_srli_epi64(v, 32), 24));
            const __m128i twelve =
                _mm_or_si128(_mm_and_si128(six, first), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
            _mm_storel_epi64((__m128i *)d, twelve);
            const uint32_t last = (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(twelve, 8));
            memcpy(d + 8, &last, 4);
        };
        int x = 0;
        for (; x + 8 <= n; x += 8, dst += 24) {
            __m128i lo, hi;
            widen8_32(_mm_loadu_si128((const __m128i *)(src + x)), false, rs, gs, bs, lo, hi);
            pack12(lo, dst);
            pack12(hi, dst + 12);
        }
        px_widen565_scalar(src + x, n - x, f, scale, dst);
        return;
    }
#endif
    px_widen565_scalar(src, n, f, scale, dst);
}

void px_widen565_pairs(const uint16_t *src, int n, const PxFormat &f, int scale, uint8_t *dst) {
#if PX_SSE2
    if (f.bytes == 4 && f.rloss == 0 && f.gloss == 0 && f.bloss == 0 && scale >= 1) {
        const __m128i rs = _mm_cvtsi32_si128(f.rshift), gs = _mm_cvtsi32_si128(f.gshift),
                      bs = _mm_cvtsi32_si128(f.bshift);
        const bool std = f.rshift == 16 && f.gshift == 8 && f.bshift == 0;
        // The first pixel of each pair, sign-extended so that the pack keeps its bits.
        auto firsts = [](const uint16_t *p) {
            return _mm_srai_epi32(_mm_slli_epi32(_mm_loadu_si128((const __m128i *)p), 16), 16);
        };
        int x = 0;
        for (; x + 16 <= n; x += 16) {
            __m128i lo, hi;
            widen8_32(_mm_packs_epi32(firsts(src + x), firsts(src + x + 8)), std, rs, gs, bs, lo,
                      hi);
            store_scaled(lo, hi, 2 * scale, dst);
        }
        px_widen565_scalar(src + x, n - x, f, scale, dst);
        return;
    }
#endif
    px_widen565(src, n, f, scale, dst);
}

void px_put_rows(const uint8_t *row, size_t bytes, uint8_t *dst, size_t pitch, int rows) {
#if PX_SSE2
    if (((uintptr_t)dst | pitch | bytes) % 16 == 0 && (uintptr_t)row % 16 == 0) {
        // Each piece of the row is loaded once and stored into every row.
        size_t i = 0;
        for (; i + 64 <= bytes; i += 64) {
            const __m128i a = _mm_load_si128((const __m128i *)(row + i)),
                          b = _mm_load_si128((const __m128i *)(row + i + 16)),
                          c = _mm_load_si128((const __m128i *)(row + i + 32)),
                          d = _mm_load_si128((const __m128i *)(row + i + 48));
            uint8_t *o = dst + i;
            for (int r = 0; r < rows; r++, o += pitch) {
                _mm_stream_si128((__m128i *)o, a);
                _mm_stream_si128((__m128i *)(o + 16), b);
                _mm_stream_si128((__m128i *)(o + 32), c);
                _mm_stream_si128((__m128i *)(o + 48), d);
            }
        }
        for (; i < bytes; i += 16) {
            const __m128i a = _mm_load_si128((const __m128i *)(row + i));
            for (int r = 0; r < rows; r++) _mm_stream_si128((__m128i *)(dst + r * pitch + i), a);
        }
        return;
    }
#endif
    for (int r = 0; r < rows; r++, dst += pitch) memcpy(dst, row, bytes);
}

void px_put_done() {
#if PX_SSE2
    _mm_sfence();
#endif
}

void px_frame565x2_scalar(const uint8_t *src, int n, uint16_t *dst) {
    for (int x = 0; x < n; x++, src += 4) {
        uint16_t c = px_frame565(src);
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

static inline uint32_t combine1(PxCombine op, uint32_t x, uint32_t y) {
    switch (op) {
    case PX_ADD_CLAMP:
        return px_add_clamp1(x, y);
    case PX_ADD_WRAP:
        return (x + y) & 0x3f3f3f3fu;
    case PX_SUB_CLAMP:
        return px_sub_clamp1(x, y);
    case PX_SUB_WRAP:
        return (x - y) & 0x3f3f3f3fu;
    case PX_MIX50:
        return ((x + y) >> 1) & 0x3f3f3f3fu;
    case PX_MIX25:
        return ((x + (x << 1) + y) >> 2) & 0x3f3f3f3fu;
    }
    return 0;
}

void px_combine_scalar(PxCombine op, const uint32_t *x, const uint32_t *y, uint32_t *out,
                       size_t n) {
    for (size_t i = 0; i < n; i++) out[i] = combine1(op, x[i], y[i]);
}

#if PX_SSE2
// The same word arithmetic, four words at a time.
template <PxCombine OP> static inline __m128i combine4(__m128i x, __m128i y) {
    const __m128i ch = _mm_set1_epi32(0x3f3f3f3f), ov = _mm_set1_epi32(0x40404040);
    if constexpr (OP == PX_ADD_CLAMP) {
        // Per byte of the sum: 63 where bit 6 is set, else its low six bits;
        // that is the byte's low seven bits, at most 63.
        return _mm_min_epu8(_mm_and_si128(_mm_add_epi32(x, y), _mm_set1_epi32(0x7f7f7f7f)), ch);
    } else if constexpr (OP == PX_ADD_WRAP) {
        return _mm_and_si128(_mm_add_epi32(x, y), ch);
    } else if constexpr (OP == PX_SUB_CLAMP) {
        __m128i d = _mm_sub_epi32(x, y), m = _mm_and_si128(d, ov);
        __m128i drop = _mm_and_si128(_mm_sub_epi32(m, _mm_srli_epi32(m, 6)), ch);
        return _mm_andnot_si128(drop, _mm_and_si128(d, ch));
    } else if constexpr (OP == PX_SUB_WRAP) {
        return _mm_and_si128(_mm_sub_epi32(x, y), ch);
    } else if constexpr (OP == PX_MIX50) {
        return _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(x, y), 1), ch);
    } else {
        __m128i t = _mm_add_epi32(_mm_add_epi32(x, _mm_slli_epi32(x, 1)), y);
        return _mm_and_si128(_mm_srli_epi32(t, 2), ch);
    }
}

#if PX_AVX2_DISPATCH
// The same again, eight words at a time.
template <PxCombine OP>
__attribute__((target("avx2"))) static inline __m256i combine8(__m256i x, __m256i y) {
    const __m256i ch = _mm256_set1_epi32(0x3f3f3f3f), ov = _mm256_set1_epi32(0x40404040);
    if constexpr (OP == PX_ADD_CLAMP) {
        return _mm256_min_epu8(
            _mm256_and_si256(_mm256_add_epi32(x, y), _mm256_set1_epi32(0x7f7f7f7f)), ch);
    } else if constexpr (OP == PX_ADD_WRAP) {
        return _mm256_and_si256(_mm256_add_epi32(x, y), ch);
    } else if constexpr (OP == PX_SUB_CLAMP) {
        __m256i d = _mm256_sub_epi32(x, y), m = _mm256_and_si256(d, ov);
        __m256i drop = _mm256_and_si256(_mm256_sub_epi32(m, _mm256_srli_epi32(m, 6)), ch);
        return _mm256_andnot_si256(drop, _mm256_and_si256(d, ch));
    } else if constexpr (OP == PX_SUB_WRAP) {
        return _mm256_and_si256(_mm256_sub_epi32(x, y), ch);
    } else if constexpr (OP == PX_MIX50) {
        return _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(x, y), 1), ch);
    } else {
        __m256i t = _mm256_add_epi32(_mm256_add_epi32(x, _mm256_slli_epi32(x, 1)), y);
        return _mm256_and_si256(_mm256_srli_epi32(t, 2), ch);
    }
}

// Returns how many words it combined (whole groups of 16).
template <PxCombine OP>
__attribute__((target("avx2"))) static size_t combine_avx2(const uint32_t *x, const uint32_t *y,
                                                           uint32_t *out, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i a0 = _mm256_loadu_si256((const __m256i *)(x + i));
        __m256i a1 = _mm256_loadu_si256((const __m256i *)(x + i + 8));
        __m256i b0 = _mm256_loadu_si256((const __m256i *)(y + i));
        __m256i b1 = _mm256_loadu_si256((const __m256i *)(y + i + 8));
        _mm256_storeu_si256((__m256i *)(out + i), combine8<OP>(a0, b0));
        _mm256_storeu_si256((__m256i *)(out + i + 8), combine8<OP>(a1, b1));
    }
    return i;
}
#endif

template <PxCombine OP>
static void combine_sse2(const uint32_t *x, const uint32_t *y, uint32_t *out, size_t n) {
    size_t i = 0;
#if PX_AVX2_DISPATCH
    if (px_avx2) i = combine_avx2<OP>(x, y, out, n);
#endif
    // Both groups are loaded before either is stored, so out may be x or y.
    for (; i + 8 <= n; i += 8) {
        __m128i a0 = _mm_loadu_si128((const __m128i *)(x + i));
        __m128i a1 = _mm_loadu_si128((const __m128i *)(x + i + 4));
        __m128i b0 = _mm_loadu_si128((const __m128i *)(y + i));
        __m128i b1 = _mm_loadu_si128((const __m128i *)(y + i + 4));
        _mm_storeu_si128((__m128i *)(out + i), combine4<OP>(a0, b0));
        _mm_storeu_si128((__m128i *)(out + i + 4), combine4<OP>(a1, b1));
    }
    for (; i < n; i++) out[i] = combine1(OP, x[i], y[i]);
}
#endif

void px_combine(PxCombine op, const uint32_t *x, const uint32_t *y, uint32_t *out, size_t n) {
#if PX_SSE2
    switch (op) {
    case PX_ADD_CLAMP:
        return combine_sse2<PX_ADD_CLAMP>(x, y, out, n);
    case PX_ADD_WRAP:
        return combine_sse2<PX_ADD_WRAP>(x, y, out, n);
    case PX_SUB_CLAMP:
        return combine_sse2<PX_SUB_CLAMP>(x, y, out, n);
    case PX_SUB_WRAP:
        return combine_sse2<PX_SUB_WRAP>(x, y, out, n);
    case PX_MIX50:
        return combine_sse2<PX_MIX50>(x, y, out, n);
    case PX_MIX25:
        return combine_sse2<PX_MIX25>(x, y, out, n);
    }
#endif
    px_combine_scalar(op, x, y, out, n);
}

static inline uint32_t fade1(uint32_t wa, uint32_t wb, uint32_t wc, uint32_t pos,
                             const int8_t *table) {
    const uint32_t row = ((pos >> 8) & 255) << 8;
    // Channels above 63 (out of range, but possible) must not index past the
    // table: the index wraps inside its 64 KB.
    auto blend = [&](int shift) {
        uint32_t ak = (wa >> shift) & 255, bk = (wb >> shift) & 255;
        return ((ak + (uint32_t)table[(row + 128 + bk - ak) & 0xffffu]) & 255) << shift;
    };
    return (wc & 0xffu) | blend(8) | blend(16) | blend(24);
}

void px_fade_row_scalar(const uint32_t *a, const uint32_t *b, uint32_t *c, int n, uint32_t pos,
                        uint32_t step, const int8_t *table) {
    for (int x = 0; x < n; x++, pos += step) c[x] = fade1(a[x], b[x], c[x], pos, table);
}

// While every channel of A and B is below 128 the difference lies in
// -127..127 and the table entry is trunc(diff * row / 256), which 16-bit
// lanes compute exactly; a group with a larger channel takes the table. The
// blend lies between the two channels, so it needs no mask before the pack;
// byte 0, which may overflow, is replaced by C's.
#if PX_AVX2_DISPATCH
__attribute__((target("avx2"))) static int fade_row_avx2(const uint32_t *a, const uint32_t *b,
                                                         uint32_t *c, int n, uint32_t pos,
                                                         uint32_t step, const int8_t *table) {
    const __m256i m255 = _mm256_set1_epi16(255), z = _mm256_setzero_si256();
    const __m256i keep0 = _mm256_set1_epi32(0xff), big = _mm256_set1_epi32((int)0x80808000u);
    const __m256i step8 = _mm256_set1_epi32((int)(8 * step));
    __m256i at = lanes8(pos, step);
    int x = 0;
    for (; x + 8 <= n; x += 8, pos += 8 * step) {
        __m256i rows = _mm256_and_si256(_mm256_srli_epi32(at, 8), keep0);
        at = _mm256_add_epi32(at, step8);
        const __m256i wa = _mm256_loadu_si256((const __m256i *)(a + x));
        const __m256i wb = _mm256_loadu_si256((const __m256i *)(b + x));
        const __m256i wc = _mm256_loadu_si256((const __m256i *)(c + x));
        if (!_mm256_testz_si256(_mm256_or_si256(wa, wb), big)) {
            for (int k = 0; k < 8; k++)
                c[x + k] = fade1(a[x + k], b[x + k], c[x + k], pos + (uint32_t)k * step, table);
            continue;
        }
        rows = _mm256_or_si256(rows, _mm256_slli_epi32(rows, 16));
        // Within each half: pixels 0, 1 in the low unpacks, 2, 3 in the high.
        const __m256i rl = _mm256_unpacklo_epi32(rows, rows),
                      rh = _mm256_unpackhi_epi32(rows, rows);
        const __m256i al = _mm256_unpacklo_epi8(wa, z), ah = _mm256_unpackhi_epi8(wa, z);
        const __m256i pl =
            _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(wb, z), al), rl);
        const __m256i ph =
            _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(wb, z), ah), rh);
        // Toward zero: a negative product is rounded up before the shift.
        const __m256i ql = _mm256_srai_epi16(
            _mm256_add_epi16(pl, _mm256_and_si256(_mm256_srai_epi16(pl, 15), m255)), 8);
        const __m256i qh = _mm256_srai_epi16(
            _mm256_add_epi16(ph, _mm256_and_si256(_mm256_srai_epi16(ph, 15), m255)), 8);
        const __m256i res = _mm256_packus_epi16(_mm256_add_epi16(al, ql), _mm256_add_epi16(ah, qh));
        _mm256_storeu_si256((__m256i *)(c + x), _mm256_blendv_epi8(res, wc, keep0));
    }
    return x;
}
#endif

void px_fade_row(const uint32_t *a, const uint32_t *b, uint32_t *c, int n, uint32_t pos,
                 uint32_t step, const int8_t *table) {
    int x = 0;
#if PX_AVX2_DISPATCH
    if (px_avx2) {
        x = fade_row_avx2(a, b, c, n, pos, step, table);
        pos += (uint32_t)x * step;
    }
#endif
#if PX_SSE2
    const __m128i m255 = _mm_set1_epi16(255), z = _mm_setzero_si128();
    const __m128i keep0 = _mm_set1_epi32(0xff), big = _mm_set1_epi32((int)0x80808000u);
    const __m128i step4 = _mm_set1_epi32((int)(4 * step));
    __m128i at = _mm_add_epi32(_mm_set1_epi32((int)pos),
                               _mm_setr_epi32(0, (int)step, (int)(2 * step), (int)(3 * step)));
    for (; x + 4 <= n; x += 4, pos += 4 * step) {
        __m128i rows = _mm_and_si128(_mm_srli_epi32(at, 8), keep0);
        at = _mm_add_epi32(at, step4);
        __m128i wa = _mm_loadu_si128((const __m128i *)(a + x));
        __m128i wb = _mm_loadu_si128((const __m128i *)(b + x));
        __m128i wc = _mm_loadu_si128((const __m128i *)(c + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(wa, wb), big), z)) !=
            0xffff) {
            for (int k = 0; k < 4; k++)
                c[x + k] = fade1(a[x + k], b[x + k], c[x + k], pos + (uint32_t)k * step, table);
            continue;
        }
        rows = _mm_or_si128(rows, _mm_slli_epi32(rows, 16)); // r0 r0 r1 r1 r2 r2 r3 r3
        __m128i out[2];
        for (int half = 0; half < 2; half++) {
            __m128i r = half ? _mm_unpackhi_epi32(rows, rows) : _mm_unpacklo_epi32(rows, rows);
            __m128i a16 = half ? _mm_unpackhi_epi8(wa, z) : _mm_unpacklo_epi8(wa, z);
            __m128i b16 = half ? _mm_unpackhi_epi8(wb, z) : _mm_unpacklo_epi8(wb, z);
            __m128i p = _mm_mullo_epi16(_mm_sub_epi16(b16, a16), r);
            // Toward zero: a negative product is rounded up before the shift.
            __m128i q =
                _mm_srai_epi16(_mm_add_epi16(p, _mm_and_si128(_mm_srai_epi16(p, 15), m255)), 8);
            out[half] = _mm_add_epi16(a16, q);
        }
        __m128i res = _mm_packus_epi16(out[0], out[1]);
        res = _mm_or_si128(_mm_andnot_si128(keep0, res), _mm_and_si128(wc, keep0));
        _mm_storeu_si128((__m128i *)(c + x), res);
    }
#endif
    px_fade_row_scalar(a + x, b + x, c + x, n - x, pos, step, table);
}

#if PX_SSE2
// Four floats truncated toward zero, for values that fit an int32. WebAssembly's own
// truncation gives the same there; emscripten's SSE2 header reproduces the x86 result
// for every value one lane at a time, which costs far more.
static inline __m128i trunc4(__m128 v) {
#ifdef __wasm_simd128__
    return (__m128i)wasm_i32x4_trunc_sat_f32x4((v128_t)v);
#else
    return _mm_cvttps_epi32(v);
#endif
}
#endif

void px_scale_bytes_scalar(const uint8_t *in, float weight, uint8_t *out, int n) {
    for (int i = 0; i < n; i++) out[i] = (uint8_t)q_trunc((float)in[i] * weight);
}

void px_scale_bytes(const uint8_t *in, float weight, uint8_t *out, int n) {
    if (!px_plain_trunc(weight)) return px_scale_bytes_scalar(in, weight, out, n);
    int i = 0;
#if PX_SSE2
    const __m128 w = _mm_set1_ps(weight);
    const __m128i z = _mm_setzero_si128(), low = _mm_set1_epi32(255);
    for (; i + 16 <= n; i += 16) {
        __m128i bytes = _mm_loadu_si128((const __m128i *)(in + i));
        __m128i lo = _mm_unpacklo_epi8(bytes, z), hi = _mm_unpackhi_epi8(bytes, z);
        __m128i q[4] = {_mm_unpacklo_epi16(lo, z), _mm_unpackhi_epi16(lo, z),
                        _mm_unpacklo_epi16(hi, z), _mm_unpackhi_epi16(hi, z)};
        for (__m128i &v : q) // the low byte of each truncated product
            v = _mm_and_si128(trunc4(_mm_mul_ps(_mm_cvtepi32_ps(v), w)), low);
        __m128i p = _mm_packs_epi32(q[0], q[1]), r = _mm_packs_epi32(q[2], q[3]);
        _mm_storeu_si128((__m128i *)(out + i), _mm_packus_epi16(p, r));
    }
#endif
    for (; i < n; i++) out[i] = (uint8_t)(int32_t)((float)in[i] * weight);
}

void px_crossfade_bytes_scalar(const uint8_t *a, const uint8_t *b, float g, float bright,
                               uint8_t *ta, uint8_t *tb, int n) {
    for (int i = 0; i < n; i++) {
        const int8_t ra = (int8_t)(int32_t)((float)a[i] * g);
        const int8_t rb = (int8_t)(int32_t)((float)b[i] * g);
        ta[i] = (uint8_t)(int32_t)((float)(a[i] - ra) * bright);
        tb[i] = (uint8_t)(int32_t)((float)rb * bright);
    }
}

void px_crossfade_bytes(const uint8_t *a, const uint8_t *b, float g, float bright, uint8_t *ta,
                        uint8_t *tb, int n) {
    int i = 0;
#if PX_SSE2
    const __m128 wg = _mm_set1_ps(g), wb = _mm_set1_ps(bright);
    const __m128i z = _mm_setzero_si128(), low = _mm_set1_epi32(255);
    // The int8_t of a truncated product: its low byte, sign-extended.
    auto ramp = [&](__m128i c) {
        const __m128i r = trunc4(_mm_mul_ps(_mm_cvtepi32_ps(c), wg));
        return _mm_srai_epi32(_mm_slli_epi32(r, 24), 24);
    };
    auto scaled = [&](__m128i v) { // the low byte of the truncated product
        return _mm_and_si128(trunc4(_mm_mul_ps(_mm_cvtepi32_ps(v), wb)), low);
    };
    auto pack = [&](const __m128i *q) {
        return _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128((const __m128i *)(a + i));
        const __m128i vb = _mm_loadu_si128((const __m128i *)(b + i));
        const __m128i la = _mm_unpacklo_epi8(va, z), ha = _mm_unpackhi_epi8(va, z);
        const __m128i lb = _mm_unpacklo_epi8(vb, z), hb = _mm_unpackhi_epi8(vb, z);
        const __m128i qa[4] = {_mm_unpacklo_epi16(la, z), _mm_unpackhi_epi16(la, z),
                               _mm_unpacklo_epi16(ha, z), _mm_unpackhi_epi16(ha, z)};
        const __m128i qb[4] = {_mm_unpacklo_epi16(lb, z), _mm_unpackhi_epi16(lb, z),
                               _mm_unpacklo_epi16(hb, z), _mm_unpackhi_epi16(hb, z)};
        __m128i oa[4], ob[4];
        for (int k = 0; k < 4; k++) {
            oa[k] = scaled(_mm_sub_epi32(qa[k], ramp(qa[k])));
            ob[k] = scaled(ramp(qb[k]));
        }
        _mm_storeu_si128((__m128i *)(ta + i), pack(oa));
        _mm_storeu_si128((__m128i *)(tb + i), pack(ob));
    }
#endif
    px_crossfade_bytes_scalar(a + i, b + i, g, bright, ta + i, tb + i, n - i);
}

void px_add_lookup_scalar(uint32_t *d, const uint8_t *s, const uint32_t *table, int n) {
    for (int k = 0; k < n; k++) d[k] = px_add_clamp1(d[k], table[s[k]]);
}

void px_add_lookup2_scalar(uint32_t *d, const uint8_t *sa, const uint32_t *ta, const uint8_t *sb,
                           const uint32_t *tb, int n) {
    for (int k = 0; k < n; k++) d[k] = px_add_clamp1(ta[sa[k]] + tb[sb[k]], d[k]);
}

#if PX_AVX2_DISPATCH
// The table words of eight index bytes, gathered.
__attribute__((target("avx2"))) static inline __m256i lookup8(const uint8_t *s, const uint32_t *t) {
    const __m256i i = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i *)s));
    return _mm256_i32gather_epi32((const int *)t, i, 4);
}

__attribute__((target("avx2"))) static int add_lookup_avx2(uint32_t *d, const uint8_t *s,
                                                           const uint32_t *t, int n) {
    int k = 0;
#pragma GCC unroll 2
    for (; k + 8 <= n; k += 8) {
        const __m256i dv = _mm256_loadu_si256((const __m256i *)(d + k));
        _mm256_storeu_si256((__m256i *)(d + k), combine8<PX_ADD_CLAMP>(lookup8(s + k, t), dv));
    }
    return k;
}

__attribute__((target("avx2"))) static int add_lookup2_avx2(uint32_t *d, const uint8_t *sa,
                                                            const uint32_t *ta, const uint8_t *sb,
                                                            const uint32_t *tb, int n) {
    int k = 0;
#pragma GCC unroll 2
    for (; k + 8 <= n; k += 8) {
        const __m256i w = _mm256_add_epi32(lookup8(sa + k, ta), lookup8(sb + k, tb));
        const __m256i dv = _mm256_loadu_si256((const __m256i *)(d + k));
        _mm256_storeu_si256((__m256i *)(d + k), combine8<PX_ADD_CLAMP>(w, dv));
    }
    return k;
}
#endif

#if PX_SSE2
// Four table words (or sums of two) filled into lanes, then added and clamped as
// a vector; the lanes are filled one by one, never stored and loaded again.
static int add_lookup_lanes(uint32_t *d, const uint8_t *s, const uint32_t *t, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m128i w0 =
            _mm_setr_epi32((int)t[s[k]], (int)t[s[k + 1]], (int)t[s[k + 2]], (int)t[s[k + 3]]);
        const __m128i w1 =
            _mm_setr_epi32((int)t[s[k + 4]], (int)t[s[k + 5]], (int)t[s[k + 6]], (int)t[s[k + 7]]);
        const __m128i d0 = _mm_loadu_si128((const __m128i *)(d + k));
        const __m128i d1 = _mm_loadu_si128((const __m128i *)(d + k + 4));
        _mm_storeu_si128((__m128i *)(d + k), combine4<PX_ADD_CLAMP>(w0, d0));
        _mm_storeu_si128((__m128i *)(d + k + 4), combine4<PX_ADD_CLAMP>(w1, d1));
    }
    return k;
}

static int add_lookup2_lanes(uint32_t *d, const uint8_t *sa, const uint32_t *ta, const uint8_t *sb,
                             const uint32_t *tb, int n) {
    int k = 0;
    // The sums wrap in uint32_t, as the vector add would.
    auto sum = [&](int i) { return (int)(ta[sa[i]] + tb[sb[i]]); };
    for (; k + 8 <= n; k += 8) {
        const __m128i w0 = _mm_setr_epi32(sum(k), sum(k + 1), sum(k + 2), sum(k + 3));
        const __m128i w1 = _mm_setr_epi32(sum(k + 4), sum(k + 5), sum(k + 6), sum(k + 7));
        const __m128i d0 = _mm_loadu_si128((const __m128i *)(d + k));
        const __m128i d1 = _mm_loadu_si128((const __m128i *)(d + k + 4));
        _mm_storeu_si128((__m128i *)(d + k), combine4<PX_ADD_CLAMP>(w0, d0));
        _mm_storeu_si128((__m128i *)(d + k + 4), combine4<PX_ADD_CLAMP>(w1, d1));
    }
    return k;
}
#endif

// Without AVX2 the lookups stay scalar natively: handing looked-up words to SSE2 through
// memory stalls (a vector load cannot take its value from four narrower stores) and
// was slower than the scalar clamp (qv_bench BM_NoAvx2<BM_AddLookup2>). The browser
// build fills lanes instead (px_lanes).
void px_add_lookup(uint32_t *d, const uint8_t *s, const uint32_t *table, int n) {
    int k = 0;
#if PX_AVX2_DISPATCH
    if (px_avx2) k = add_lookup_avx2(d, s, table, n);
#endif
#if PX_SSE2
    if (px_lanes && !px_avx2) k = add_lookup_lanes(d, s, table, n);
#endif
    px_add_lookup_scalar(d + k, s + k, table, n - k);
}

void px_add_lookup2(uint32_t *d, const uint8_t *sa, const uint32_t *ta, const uint8_t *sb,
                    const uint32_t *tb, int n) {
    int k = 0;
#if PX_AVX2_DISPATCH
    if (px_avx2) k = add_lookup2_avx2(d, sa, ta, sb, tb, n);
#endif
#if PX_SSE2
    if (px_lanes && !px_avx2) k = add_lookup2_lanes(d, sa, ta, sb, tb, n);
#endif
    px_add_lookup2_scalar(d + k, sa + k, ta, sb + k, tb, n - k);
}

void px_tile_block_scalar(const uint8_t *tex, const uint32_t *lut, uint32_t *out, size_t stride,
                          const PxTileBlock &b) {
    px_tile_block_with(
        tex, [lut](uint8_t t) { return lut[t]; }, out, stride, b);
}

void px_tile_block(const uint8_t *tex, const uint32_t *lut, uint32_t *out, size_t stride,
                   const PxTileBlock &b) {
#if PX_SSE2
    // An offset takes bits 8..15 of u and of v only, and bits 0..15 of a
    // wrapping sum depend on bits 0..15 of its terms alone: 16-bit lanes
    // carry the eight pixels of a row exactly. Row k + 1 is row k plus
    // (eu + j * ddu, ev + j * ddv) in lane j.
    const __m128i j = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    auto lanes = [&](uint32_t first, uint32_t step) {
        return _mm_add_epi16(_mm_set1_epi16((short)first),
                             _mm_mullo_epi16(_mm_set1_epi16((short)step), j));
    };
    __m128i u = lanes(b.u0, (uint32_t)b.du), v = lanes(b.v0, (uint32_t)b.dv);
    const __m128i nu = lanes(b.eu, (uint32_t)b.ddu), nv = lanes(b.ev, (uint32_t)b.ddv);
    const __m128i hi = _mm_set1_epi16((short)0xFF00);
    for (int k = 0; k < 8; k++, out += stride) {
        const __m128i at = _mm_or_si128(_mm_srli_epi16(u, 8), _mm_and_si128(v, hi));
        out[0] = lut[tex[_mm_extract_epi16(at, 0)]];
        out[1] = lut[tex[_mm_extract_epi16(at, 1)]];
        out[2] = lut[tex[_mm_extract_epi16(at, 2)]];
        out[3] = lut[tex[_mm_extract_epi16(at, 3)]];
        out[4] = lut[tex[_mm_extract_epi16(at, 4)]];
        out[5] = lut[tex[_mm_extract_epi16(at, 5)]];
        out[6] = lut[tex[_mm_extract_epi16(at, 6)]];
        out[7] = lut[tex[_mm_extract_epi16(at, 7)]];
        u = _mm_add_epi16(u, nu);
        v = _mm_add_epi16(v, nv);
    }
#else
    px_tile_block_scalar(tex, lut, out, stride, b);
#endif
}

void px_lookup_row_scalar(const uint8_t *s, const uint32_t *table, uint32_t *out, int n) {
    for (int k = 0; k < n; k++) out[k] = table[s[k]];
}

#if PX_AVX2_DISPATCH
__attribute__((target("avx2"))) static int lookup_row_avx2(const uint8_t *s, const uint32_t *table,
                                                           uint32_t *out, int n) {
    int k = 0;
#pragma GCC unroll 2
    for (; k + 8 <= n; k += 8) _mm256_storeu_si256((__m256i *)(out + k), lookup8(s + k, table));
    return k;
}
#endif

void px_lookup_row(const uint8_t *s, const uint32_t *table, uint32_t *out, int n) {
    int k = 0;
#if PX_AVX2_DISPATCH
    if (px_avx2) k = lookup_row_avx2(s, table, out, n);
#endif
    px_lookup_row_scalar(s + k, table, out + k, n - k);
}

void px_blur_row_scalar(const uint32_t *upper, const uint32_t *lower, uint32_t *out, int n) {
    uint32_t carry = 0;
    for (int k = 0; k < n; k++) {
        const uint32_t s = upper[k] + lower[k];
        out[k] = ((s + carry) >> 2) & 0x3f3f3f3fu;
        carry = s;
    }
}

#if PX_AVX2_DISPATCH
// Eight words at a time; the sum of the word before each comes from the
// previous group through a lane shift across the halves. Returns the words
// done and leaves the last sum in carry.
__attribute__((target("avx2"))) static int
blur_row_avx2(const uint32_t *upper, const uint32_t *lower, uint32_t *out, int n, uint32_t &carry) {
    const __m256i ch = _mm256_set1_epi32(0x3f3f3f3f);
    __m256i last = _mm256_setzero_si256();
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i s = _mm256_add_epi32(_mm256_loadu_si256((const __m256i *)(upper + k)),
                                           _mm256_loadu_si256((const __m256i *)(lower + k)));
        const __m256i prev = _mm256_alignr_epi8(s, _mm256_permute2x128_si256(last, s, 0x21), 12);
        _mm256_storeu_si256((__m256i *)(out + k),
                            _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(s, prev), 2), ch));
        last = s;
    }
    carry = (uint32_t)_mm256_extract_epi32(last, 7);
    return k;
}
#endif

void px_blur_row(const uint32_t *upper, const uint32_t *lower, uint32_t *out, int n) {
    int k = 0;
    uint32_t carry = 0;
#if PX_AVX2_DISPATCH
    if (px_avx2) k = blur_row_avx2(upper, lower, out, n, carry);
#endif
#if PX_SSE2
    if (k == 0) {
        const __m128i ch = _mm_set1_epi32(0x3f3f3f3f);
        __m128i last = _mm_setzero_si128();
        for (; k + 4 <= n; k += 4) {
            const __m128i s = _mm_add_epi32(_mm_loadu_si128((const __m128i *)(upper + k)),
                                            _mm_loadu_si128((const __m128i *)(lower + k)));
            const __m128i prev = _mm_or_si128(_mm_slli_si128(s, 4), _mm_srli_si128(last, 12));
            _mm_storeu_si128((__m128i *)(out + k),
                             _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(s, prev), 2), ch));
            last = s;
        }
        carry = (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(last, 12));
    }
#endif
    // The rest, from the sum kept: out may be upper, whose words before k are written.
    for (; k < n; k++) {
        const uint32_t s = upper[k] + lower[k];
        out[k] = ((s + carry) >> 2) & 0x3f3f3f3fu;
        carry = s;
    }
}

void px_pic128_row_scalar(const uint8_t *pic, const int32_t *cols, int32_t base,
                          const uint32_t *pal, uint32_t *out, int n) {
    for (int k = 0; k < n; k++) out[k] = pal[pic[(base + cols[k]) & 16383]];
}

void px_pic128_row(const uint8_t *pic, const int32_t *cols, int32_t base, const uint32_t *pal,
                   uint32_t *out, int n) {
    px_pic128_row_scalar(pic, cols, base, pal, out, n);
}

void px_three_quarters_scalar(int8_t *data, size_t n) {
    for (size_t i = 0; i < n; i++) {
        int v = 3 * data[i];
        data[i] = (int8_t)(v >= 0 ? v >> 2 : (v + 3) >> 2);
    }
}

void px_three_quarters(int8_t *data, size_t n) {
    size_t i = 0;
#if PX_SSE2
    const __m128i three = _mm_set1_epi16(3);
    auto scale = [&](__m128i s) { // 16-bit lanes of signed values
        __m128i v = _mm_mullo_epi16(s, three);
        return _mm_srai_epi16(_mm_add_epi16(v, _mm_and_si128(_mm_srai_epi16(v, 15), three)), 2);
    };
    for (; i + 16 <= n; i += 16) {
        __m128i b = _mm_loadu_si128((const __m128i *)(data + i));
        __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(b, b), 8);
        __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(b, b), 8);
        _mm_storeu_si128((__m128i *)(data + i), _mm_packs_epi16(scale(lo), scale(hi)));
    }
#endif
    px_three_quarters_scalar(data + i, n - i);
}

void px_zoom2_row_scalar(const uint8_t *ra, const int32_t *ta, const uint32_t *wa,
                         const uint8_t *rb, const int32_t *tb, const uint32_t *wb, uint32_t *out,
                         int n) {
#pragma GCC unroll 4
    for (int i = 0; i < n; i++) out[i] = wa[ra[ta[i]]] + wb[rb[tb[i]]];
}

#if PX_AVX2_DISPATCH
// Integer gathers only: no floating point is compiled for this target.
__attribute__((target("avx2"))) static int zoom2_row_avx2(const uint8_t *ra, const int32_t *ta,
                                                          const uint32_t *wa, const uint8_t *rb,
                                                          const int32_t *tb, const uint32_t *wb,
                                                          uint32_t *out, int n) {
    const __m256i low = _mm256_set1_epi32(255);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i ia = _mm256_loadu_si256((const __m256i *)(ta + i));
        __m256i ib = _mm256_loadu_si256((const __m256i *)(tb + i));
        __m256i pa = _mm256_and_si256(_mm256_i32gather_epi32((const int *)ra, ia, 1), low);
        __m256i pb = _mm256_and_si256(_mm256_i32gather_epi32((const int *)rb, ib, 1), low);
        __m256i ca = _mm256_i32gather_epi32((const int *)wa, pa, 4);
        __m256i cb = _mm256_i32gather_epi32((const int *)wb, pb, 4);
        _mm256_storeu_si256((__m256i *)(out + i), _mm256_add_epi32(ca, cb));
    }
    return i;
}
#endif

void px_zoom2_row(const uint8_t *ra, const int32_t *ta, const uint32_t *wa, const uint8_t *rb,
                  const int32_t *tb, const uint32_t *wb, uint32_t *out, int n, size_t readable) {
    int i = 0;
#if PX_AVX2_DISPATCH
    if (px_avx2 && readable >= 131) i = zoom2_row_avx2(ra, ta, wa, rb, tb, wb, out, n);
#else
    (void)readable;
#endif
    px_zoom2_row_scalar(ra, ta + i, wa, rb, tb + i, wb, out + i, n - i);
}

void px_yuv444_scalar(const uint16_t *src, int n, uint8_t *y, uint8_t *cb, uint8_t *cr) {
    for (int i = 0; i < n; i++) {
        const int c = src[i], r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
        const int r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
        const int u = (-11059 * r - 21709 * g + 32768 * b + 128 * 65536 + 32768) >> 16;
        const int v = (32768 * r - 27439 * g - 5329 * b + 128 * 65536 + 32768) >> 16;
        y[i] = (uint8_t)((19595 * r + 38470 * g + 7471 * b + 32768) >> 16);
        cb[i] = (uint8_t)(u > 255 ? 255 : u);
        cr[i] = (uint8_t)(v > 255 ? 255 : v);
    }
}

#if PX_SSE2
// The 256-bit steps are only ever inlined into AVX2 code, so the warning about
// passing them by value elsewhere does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// The conversion is written once over a vector of 16-bit lanes: V128 (SSE2)
// or V256 (AVX2, two 128-bit halves that unpack and pack within themselves).
#define PX_V_OPS(V, P, T, A)                                                                       \
    static A V load(const uint16_t *p) {                                                           \
        return P##_loadu_##T((const V *)p);                                                        \
    }                                                                                              \
    static A void store(uint8_t *p, V v) {                                                         \
        P##_storeu_##T((V *)p, v);                                                                 \
    }                                                                                              \
    static A V and_(V a, V b) {                                                                    \
        return P##_and_##T(a, b);                                                                  \
    }                                                                                              \
    static A V or_(V a, V b) {                                                                     \
        return P##_or_##T(a, b);                                                                   \
    }                                                                                              \
    static A V set16(int v) {                                                                      \
        return P##_set1_epi16((short)v);                                                           \
    }                                                                                              \
    static A V set32(uint32_t v) {                                                                 \
        return P##_set1_epi32((int)v);                                                             \
    }                                                                                              \
    static A V srli16(V a, int n) {                                                                \
        return P##_srli_epi16(a, n);                                                               \
    }                                                                                              \
    static A V slli16(V a, int n) {                                                                \
        return P##_slli_epi16(a, n);                                                               \
    }                                                                                              \
    static A V add16(V a, V b) {                                                                   \
        return P##_add_epi16(a, b);                                                                \
    }                                                                                              \
    /* (a0 ca.lo + a1 ca.hi + b0 cb.lo + b1 cb.hi) >> 16, in each 16-bit lane */                   \
    static A V plane(V a0, V a1, V ca, V b0, V b1, V cb) {                                         \
        const V lo = P##_add_epi32(P##_madd_epi16(P##_unpacklo_epi16(a0, a1), ca),                 \
                                   P##_madd_epi16(P##_unpacklo_epi16(b0, b1), cb));                \
        const V hi = P##_add_epi32(P##_madd_epi16(P##_unpackhi_epi16(a0, a1), ca),                 \
                                   P##_madd_epi16(P##_unpackhi_epi16(b0, b1), cb));                \
        return P##_packs_epi32(P##_srai_epi32(lo, 16), P##_srai_epi32(hi, 16));                    \
    }                                                                                              \
    static A V even16(V a, V b) { /* sign-extended, so that the pack keeps the bits */             \
        return P##_packs_epi32(P##_srai_epi32(P##_slli_epi32(a, 16), 16),                          \
                               P##_srai_epi32(P##_slli_epi32(b, 16), 16));                         \
    }                                                                                              \
    static A bool doubled(V a) { /* every odd pixel equals the even one before it */               \
        const V high = set32(0xFFFF0000u);                                                         \
        return P##_movemask_epi8(P##_cmpeq_epi32(P##_slli_epi32(a, 16), and_(a, high))) ==         \
               (int)(uint32_t)((1ull << sizeof(V)) - 1);                                           \
    }                                                                                              \
    static A V bytes(V a, V b) {                                                                   \
        return P##_packus_epi16(a, b);                                                             \
    }                                                                                              \
    static A V twice(V a) {                                                                        \
        return P##_unpacklo_epi8(a, a);                                                            \
    }

struct V128 {
    using V = __m128i;
    static constexpr int N = 8;
    PX_V_OPS(__m128i, _mm, si128, inline __attribute__((always_inline)))
    // Lanes in pixel order already.
    static inline V order(V a) { return a; }
};

// Eight (or sixteen) 5-6-5 pixels to Y, Cb and Cr in 16-bit lanes. The products go
// through madd, which sums pairs of signed 16-bit products into 32 bits;
// every coefficient is made to fit 16 bits by doubling its channel instead
// (38470 G = 19235 * 2G, 32768 B = 16384 * 2B) and the constant rides as a
// pair partner (512 * 16448 = 128 * 65536 + 32768). Each sum is at least 0,
// so the shift and the saturating packs give the clamped bytes.
// Two 16-bit madd coefficients in one 32-bit lane.
static constexpr uint32_t pair(int lo, int hi) {
    return ((uint32_t)lo & 0xFFFF) | (uint32_t)hi << 16;
}
template <typename S> struct Yuv { typename S::V y, cb, cr; };
template <typename S> static inline Yuv<S> yuv_lanes(typename S::V c) {
    using V = typename S::V;
    const V m8 = S::set16(0xF8);
    const V r = S::or_(S::and_(S::srli16(c, 8), m8), S::srli16(c, 13));
    const V g =
        S::or_(S::and_(S::srli16(c, 3), S::set16(0xFC)), S::and_(S::srli16(c, 9), S::set16(3)));
    const V b = S::or_(S::and_(S::slli16(c, 3), m8), S::and_(S::srli16(c, 2), S::set16(7)));
    const V k256 = S::set16(256), k512 = S::set16(512);
    const V g2 = S::add16(g, g), b2 = S::add16(b, b), r2 = S::add16(r, r);
    Yuv<S> o;
    o.y = S::plane(r, g2, S::set32(pair(19595, 19235)), b, k256, S::set32(pair(7471, 128)));
    o.cb = S::plane(r, g, S::set32(pair(-11059, -21709)), b2, k512, S::set32(pair(16384, 16448)));
    o.cr = S::plane(r2, k512, S::set32(pair(16384, 16448)), g, b, S::set32(pair(-27439, -5329)));
    return o;
}

// Converts whole groups of 2 * S::N pixels; returns how many pixels it did.
template <typename S>
static inline int yuv_rows(const uint16_t *src, int n, uint8_t *y, uint8_t *cb, uint8_t *cr) {
    using V = typename S::V;
    constexpr int G = 2 * S::N;
    int i = 0;
    for (; i + G <= n; i += G) {
        const V a = S::load(src + i), b = S::load(src + i + S::N);
        if (S::doubled(a) && S::doubled(b)) {
            // Pixel-doubled screens: the distinct pixels are converted once and
            // each result is stored twice.
            const Yuv<S> o = yuv_lanes<S>(S::order(S::even16(a, b)));
            S::store(y + i, S::twice(S::bytes(o.y, o.y)));
            S::store(cb + i, S::twice(S::bytes(o.cb, o.cb)));
            S::store(cr + i, S::twice(S::bytes(o.cr, o.cr)));
        } else {
            const Yuv<S> p = yuv_lanes<S>(a), q = yuv_lanes<S>(b);
            S::store(y + i, S::order(S::bytes(p.y, q.y)));
            S::store(cb + i, S::order(S::bytes(p.cb, q.cb)));
            S::store(cr + i, S::order(S::bytes(p.cr, q.cr)));
        }
    }
    return i;
}

// The 256-bit rows build only where the compiler flattens the vector template
// into the AVX2 function; clang refuses to pass AVX vectors through the
// template's plain functions, and there the SSE2 rows give the same bytes.
#if PX_AVX2_DISPATCH && !defined(__clang__)
#define PX_AVX2_YUV 1
#else
#define PX_AVX2_YUV 0
#endif
#if PX_AVX2_YUV
#define PX_AVX2_INLINE inline __attribute__((target("avx2")))
struct V256 {
    using V = __m256i;
    static constexpr int N = 16;
    PX_V_OPS(__m256i, _mm256, si256, PX_AVX2_INLINE)
    // Packs work within 128-bit halves: quarters 0, 2, 1, 3 give pixel order.
    static PX_AVX2_INLINE V order(V a) { return _mm256_permute4x64_epi64(a, 0xD8); }
};
// Flattened: every vector step is inlined here, where AVX2 is enabled.
__attribute__((target("avx2"), flatten)) static int
yuv_rows_avx2(const uint16_t *src, int n, uint8_t *y, uint8_t *cb, uint8_t *cr) {
    return yuv_rows<V256>(src, n, y, cb, cr);
}
#endif
#undef PX_V_OPS
#pragma GCC diagnostic pop
#endif

void px_yuv444(const uint16_t *src, int n, uint8_t *y, uint8_t *cb, uint8_t *cr) {
    int i = 0;
#if PX_AVX2_YUV
    if (px_avx2) i = yuv_rows_avx2(src, n, y, cb, cr);
#endif
#if PX_SSE2
    i += yuv_rows<V128>(src + i, n - i, y + i, cb + i, cr + i);
#endif
    px_yuv444_scalar(src + i, n - i, y + i, cb + i, cr + i);
}
