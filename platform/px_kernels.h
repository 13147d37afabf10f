// px_kernels.h: the pixel loops several modules share, each with a portable
// scalar path and vector paths that give the same bytes.
//
// The SSE2 path is chosen at compile time wherever the target has SSE2 (every
// x86-64, and the browser build, whose SSE2 compiles to WebAssembly SIMD);
// elsewhere the scalar path is used. Some loops also have an AVX2 path (table
// lookups gathered eight at a time), chosen at run time where the CPU has it.
// The px_*_scalar functions are always built, so tests and benchmarks compare
// every path with them on the same inputs.
//
//   PxFormat f = px_format(4, 16, 8, 0, 0, 0, 0);   // a 32-bit 8:8:8 window surface
//   px_widen565(screen_row, 320, f, 3, out_row);     // one row, each pixel 3 times
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(QV_NO_SIMD)
#define PX_SSE2 1
#else
#define PX_SSE2 0
#endif

// True where the AVX2 paths run (x86-64 CPUs that have it); tests turn it
// off to check the SSE2 paths against the scalar ones as well.
extern bool px_avx2;
// True where the table adds put their looked-up words into vector lanes one by
// one (the browser build: WebAssembly has no gather, and filling a lane there is
// one instruction); natively the SSE2 path keeps them scalar. Tests turn it on
// natively to check that path too.
extern bool px_lanes;

// A direct-colour target format: bytes a pixel (2, 3 or 4), where each 8-bit
// channel lands (shift) and how many of its low bits are dropped (loss).
struct PxFormat {
    int bytes;
    int rshift, gshift, bshift;
    int rloss, gloss, bloss;
    uint32_t r[32], g[64], b[32]; // each channel's part of the pixel, widened
};

PxFormat px_format(int bytes, int rshift, int gshift, int bshift, int rloss, int gloss, int bloss);

// Widens n 5-6-5 pixels to the format (r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4,
// then each channel shifted into place) and writes each `scale` times side by side:
// n * scale pixels of f.bytes bytes at dst.
void px_widen565(const uint16_t *src, int n, const PxFormat &f, int scale, uint8_t *dst);
void px_widen565_scalar(const uint16_t *src, int n, const PxFormat &f, int scale, uint8_t *dst);
// The same for a row of equal pairs (pixel 2i equals 2i + 1, n even, as in
// every row of the doubled presentation): each pair is widened once.
void px_widen565_pairs(const uint16_t *src, int n, const PxFormat &f, int scale, uint8_t *dst);

// Copies one row of `bytes` bytes to `rows` rows `pitch` bytes apart, for a
// surface another process reads next (the display's shared image): streaming
// stores, which neither read the lines first nor keep them in this core's
// cache, when the rows allow it; a plain copy otherwise. px_put_done orders
// them before whatever follows (the other process being told to read): once
// after the last px_put_rows of a frame.
void px_put_rows(const uint8_t *row, size_t bytes, uint8_t *dst, size_t pitch, int rows);
void px_put_done();

// 5-6-5 conversions of a frame pixel (6 bits a channel) and of a frame-picture
// pixel (8 bits a channel); p points at the 4 bytes of the pixel.
static inline uint16_t px_frame565(const uint8_t *p) {
    return (uint16_t)(((p[1] >> 1) << 11) | (p[2] << 5) | (p[3] >> 1));
}
static inline uint16_t px_border565(const uint8_t *p) {
    return (uint16_t)(((p[1] >> 3) << 11) | ((p[2] >> 2) << 5) | (p[3] >> 3));
}

// Converts n frame pixels (4 bytes each, bytes 1..3 red, green, blue) to 5-6-5
// ((b1 >> 1) << 11 | b2 << 5 | b3 >> 1, truncated to 16 bits) and writes each
// twice side by side: 2 * n screen pixels.
void px_frame565x2(const uint8_t *src, int n, uint16_t *dst);
void px_frame565x2_scalar(const uint8_t *src, int n, uint16_t *dst);

// Combines of n packed pixel words (byte 0 unused, red, green, blue in 0..63),
// word for word exactly as the scalar forms below; out may be x or y itself.
//   add_clamp: per byte min(x + y, 63)        add_wrap: (x + y) & 0x3f3f3f3f
//   sub_clamp: x - y, bytes gone below 0 = 0  sub_wrap: (x - y) & 0x3f3f3f3f
//   mix50:     ((x + y) >> 1) & 0x3f3f3f3f    mix25:    ((3x + y) >> 2) & 0x3f3f3f3f
enum PxCombine { PX_ADD_CLAMP, PX_ADD_WRAP, PX_SUB_CLAMP, PX_SUB_WRAP, PX_MIX50, PX_MIX25 };
void px_combine(PxCombine op, const uint32_t *x, const uint32_t *y, uint32_t *out, size_t n);
void px_combine_scalar(PxCombine op, const uint32_t *x, const uint32_t *y, uint32_t *out, size_t n);

// The combines on one word.
static inline uint32_t px_add_clamp1(uint32_t x, uint32_t y) {
    uint32_t s = x + y;
    uint32_t m = s & 0x40404040u;
    return (s | (m - (m >> 6))) & 0x3f3f3f3fu;
}
static inline uint32_t px_sub_clamp1(uint32_t x, uint32_t y) {
    uint32_t d = x - y;
    uint32_t m = d & 0x40404040u;
    uint32_t keep = ((m - (m >> 6)) & 0x3f3f3f3fu) ^ 0x3f3f3f3fu;
    return d & keep;
}

// One row of the fade mask: n pixel words of A blended towards B into c, the
// level an 8.8 fixed-point value starting at pos and moving by step a pixel
// (uint32 wrap-around). Per channel k = 1..3 with row = (pos >> 8) & 255:
//   c_k = (a_k + table[(row * 256 + 128 + b_k - a_k) & 0xffff]) & 255
// where table is the scaling table (entry i * 256 + j = trunc((j - 128) * i / 256));
// c's byte 0 is kept. c may be b itself.
void px_fade_row(const uint32_t *a, const uint32_t *b, uint32_t *c, int n, uint32_t pos,
                 uint32_t step, const int8_t *table);
void px_fade_row_scalar(const uint32_t *a, const uint32_t *b, uint32_t *c, int n, uint32_t pos,
                        uint32_t step, const int8_t *table);

// Palette scaling: out[i] = (uint8_t)q_trunc((float)in[i] * weight) for n bytes.
// While the weight is finite and below 2^20 in size every product fits an
// int32, so plain truncation (vectorised) gives the same bytes; other weights
// (NaN, infinities, 3e9) take q_trunc's saturating rule.
void px_scale_bytes(const uint8_t *in, float weight, uint8_t *out, int n);
// True when products of the weight with values below 1024 in size truncate to
// an int32 exactly as q_trunc does: the weight is finite and below 2^20.
static inline bool px_plain_trunc(float weight) {
    return weight < 1048576.0f && weight > -1048576.0f;
}
void px_scale_bytes_scalar(const uint8_t *in, float weight, uint8_t *out, int n);

// The crossfade of two palettes' bytes: with r(c) = (int8_t)(int32_t)((float)c * g),
//   ta[i] = (uint8_t)(int32_t)((float)(a[i] - r(a[i])) * bright)
//   tb[i] = (uint8_t)(int32_t)((float)r(b[i]) * bright)
// for n bytes; only for weights with px_plain_trunc(g) and px_plain_trunc(bright).
void px_crossfade_bytes(const uint8_t *a, const uint8_t *b, float g, float bright, uint8_t *ta,
                        uint8_t *tb, int n);
void px_crossfade_bytes_scalar(const uint8_t *a, const uint8_t *b, float g, float bright,
                               uint8_t *ta, uint8_t *tb, int n);

// d[k] = add_clamp(d[k], table[s[k]]): a depth-8 row added through a table of
// pixel words.
void px_add_lookup(uint32_t *d, const uint8_t *s, const uint32_t *table, int n);
void px_add_lookup_scalar(uint32_t *d, const uint8_t *s, const uint32_t *table, int n);
// d[k] = add_clamp(ta[sa[k]] + tb[sb[k]], d[k]): two depth-8 rows, each through
// its own (weighted) table, summed and added.
void px_add_lookup2(uint32_t *d, const uint8_t *sa, const uint32_t *ta, const uint8_t *sb,
                    const uint32_t *tb, int n);
void px_add_lookup2_scalar(uint32_t *d, const uint8_t *sa, const uint32_t *ta, const uint8_t *sb,
                           const uint32_t *tb, int n);

// One 8 x 8 block of the tile-map renderer into 32-bit pixels (rows `stride`
// pixels apart): row k starts at texture position (u, v) = (u0 + k * eu,
// v0 + k * ev) and steps by (du_k, dv_k) a pixel, where du_k = du + k * ddu
// (all wrapping uint32). A pixel is lut[tex[((u >> 8) & 255) + (v & 0xff00)]].
struct PxTileBlock {
    uint32_t u0, v0, eu, ev;
    int32_t du, dv, ddu, ddv;
};
void px_tile_block(const uint8_t *tex, const uint32_t *lut, uint32_t *out, size_t stride,
                   const PxTileBlock &b);
// The scalar block for any pixel type: out = lut(texel), lut a callable on a
// texel byte (px_tile_block_scalar passes its word table, an 8-bit target
// the texel itself).
template <typename Pixel, typename Lut>
inline void px_tile_block_with(const uint8_t *tex, const Lut &lut, Pixel *out, size_t stride,
                               const PxTileBlock &b) {
    uint32_t ru = b.u0, rv = b.v0, du = (uint32_t)b.du, dv = (uint32_t)b.dv;
    for (int k = 0; k < 8; k++, out += stride) {
        uint32_t u = ru, v = rv;
#pragma GCC unroll 8
        for (int j = 0; j < 8; j++) {
            out[j] = lut(tex[((u >> 8) & 255) + (v & 0xFF00)]);
            u += du;
            v += dv;
        }
        du += (uint32_t)b.ddu;
        dv += (uint32_t)b.ddv;
        ru += b.eu;
        rv += b.ev;
    }
}
void px_tile_block_scalar(const uint8_t *tex, const uint32_t *lut, uint32_t *out, size_t stride,
                          const PxTileBlock &b);

// A depth-8 row through a table of pixel words: out[k] = table[s[k]].
void px_lookup_row(const uint8_t *s, const uint32_t *table, uint32_t *out, int n);
void px_lookup_row_scalar(const uint8_t *s, const uint32_t *table, uint32_t *out, int n);

// One row of the 2 x 2 box blur of packed pixel words: with s[k] = upper[k] +
// lower[k] and s[-1] = 0, out[k] = ((s[k] + s[k - 1]) >> 2) & 0x3f3f3f3f (wrapping
// word arithmetic). out may be upper itself.
void px_blur_row(const uint32_t *upper, const uint32_t *lower, uint32_t *out, int n);
void px_blur_row_scalar(const uint32_t *upper, const uint32_t *lower, uint32_t *out, int n);

// One row of a 128 x 128 depth-8 picture through its palette words:
// out[k] = pal[pic[(base + cols[k]) & 16383]], base and every cols[k] in 0..16383.
// Scalar only: AVX2 gathers of the texels and their words took about three times
// as long as these loads on an AMD EPYC (qv_bench BM_PictureRows), though callgrind
// counts a gather as one instruction.
void px_pic128_row(const uint8_t *pic, const int32_t *cols, int32_t base, const uint32_t *pal,
                   uint32_t *out, int n);
void px_pic128_row_scalar(const uint8_t *pic, const int32_t *cols, int32_t base,
                          const uint32_t *pal, uint32_t *out, int n);

// Signed bytes scaled by 3/4 toward zero, in place: s -> 3s >> 2 for 3s >= 0,
// else (3s + 3) >> 2 (the sound sample's volume).
void px_three_quarters(int8_t *data, size_t n);
void px_three_quarters_scalar(int8_t *data, size_t n);

// One row of two tiled 128 x 128 pictures zoomed and summed through their
// palette words: out[i] = wa[ra[ta[i]]] + wb[rb[tb[i]]], with every ta[i], tb[i]
// in 0..127 and at least `readable` bytes readable from ra and from rb (the
// AVX2 path reads up to three bytes past an indexed one; it is taken only
// when the CPU has AVX2 and readable >= 131).
void px_zoom2_row(const uint8_t *ra, const int32_t *ta, const uint32_t *wa, const uint8_t *rb,
                  const int32_t *tb, const uint32_t *wb, uint32_t *out, int n, size_t readable);
void px_zoom2_row_scalar(const uint8_t *ra, const int32_t *ta, const uint32_t *wa,
                         const uint8_t *rb, const int32_t *tb, const uint32_t *wb, uint32_t *out,
                         int n);

// n 5-6-5 pixels to the planes of full-range BT.601 YCbCr (the JPEG matrix),
// each channel first widened to 8 bits as px_widen565 does:
//   Y  = ( 19595 R + 38470 G +  7471 B + 32768) >> 16
//   Cb = (-11059 R - 21709 G + 32768 B + 128 * 65536 + 32768) >> 16, at most 255
//   Cr = ( 32768 R - 27439 G -  5329 B + 128 * 65536 + 32768) >> 16, at most 255
void px_yuv444(const uint16_t *src, int n, uint8_t *y, uint8_t *cb, uint8_t *cr);
void px_yuv444_scalar(const uint16_t *src, int n, uint8_t *y, uint8_t *cb, uint8_t *cr);
