// guard.h: bitmap checks shared by the mix effects.
#pragma once
#include "platform/m_mem.h"

#include <cstdint>

// Pixels a bitmap's buffer holds; 0 when either side is 0 or negative.
static inline int64_t mix_pixels(const Bitmap *b) {
    return b->width > 0 && b->height > 0 ? (int64_t)b->width * b->height : 0;
}

// A record may name slot -1 where an effect needs a bitmap.
static inline void mix_need(const Bitmap *b, const char *message) {
    if (!b) m_fatalerror(message);
}
