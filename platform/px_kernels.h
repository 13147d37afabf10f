// px_kernels.h: the pixel loops several modules share, each with a portable
// scalar path and an SSE2 path that gives the same bytes.
//
// The SSE2 path is chosen at compile time wherever the target has SSE2 (every
// x86-64); elsewhere (the browser build, other CPUs) the scalar path is used.
// The px_*_scalar functions are always built, so tests and benchmarks compare
// both paths on the same inputs.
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

// Converts n frame pixels (4 bytes each, bytes 1..3 red, green, blue) to 5-6-5
// ((b1 >> 1) << 11 | b2 << 5 | b3 >> 1, truncated to 16 bits) and writes each
// twice side by side: 2 * n screen pixels.
void px_frame565x2(const uint8_t *src, int n, uint16_t *dst);
void px_frame565x2_scalar(const uint8_t *src, int n, uint16_t *dst);
