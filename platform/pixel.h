// pixel.h: packed arithmetic on 18-bit pixel words.
//
// A pixel word is the 4-byte depth-18 pixel read as a little-endian uint32:
// byte 0 carries nothing, bytes 1..3 are red, green, blue in 0..63. All
// operations treat the four bytes alike.
#pragma once
#include "px_kernels.h"

#include <cstdint>

// Per-byte min(x + y, 63) for words whose bytes are all in 0..63.
static inline uint32_t pixel_add_clamp(uint32_t x, uint32_t y) {
    return px_add_clamp1(x, y);
}
