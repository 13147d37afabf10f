// frame_hash.h: a 64-bit fingerprint of one frame buffer, to compare runs
// frame by frame (the native render and the browser build print the same).
//
//   uint64_t h = frame_hash(textures[FRAME_SLOT]->pixels, 160 * 128 * 4);
//   frame_hash_hex(h, text);   // 16 lower-case hex digits and a terminating 0
//
// FNV-1a over the little-endian 32-bit words of the pixels: one multiply a
// pixel, cheap enough to take for every frame of a whole-show render.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

static inline uint64_t frame_hash(const uint8_t *pixels, size_t bytes) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t w = (uint32_t)pixels[i] | (uint32_t)pixels[i + 1] << 8 |
                     (uint32_t)pixels[i + 2] << 16 | (uint32_t)pixels[i + 3] << 24;
        h = (h ^ w) * 1099511628211ull;
    }
    return h;
}

static inline void frame_hash_hex(uint64_t h, char out[17]) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 15; i >= 0; i--, h >>= 4) out[i] = digits[h & 15];
    out[16] = 0;
}
