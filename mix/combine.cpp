// combine.cpp: whole-frame combinations of two direct-colour bitmaps.
//
// Pixels are packed words (byte 0 unused, then red, green, blue in 0..63);
// every operation works on all four bytes at once with masks instead of
// per-channel code (platform/px_kernels, four words at a time with SSE2).
#include "mix/guard.h"
#include "mix/mix.h"
#include "platform/px_kernels.h"

#include <cstddef>

namespace {

constexpr int32_t FRAME_W = 160;
constexpr int32_t FRAME_H = 128;
constexpr size_t FRAME_PIXELS = 20480;

struct Messages {
    const char *missing, *size, *depth;
};

const Messages ADD_MSG = {"Add combine, bitmap missing!", "Add combine, wrong bitmapsize!",
                          "Add combinde, wrong depth!"};
const Messages MIX50_MSG = {"50p combine, bitmap missing!", "50p combine, wrong bitmapsize!",
                            "50p combinde, wrong depth!"};
const Messages MIX25_MSG = {"25p combine, bitmap missing!", "25p combine, wrong bitmapsize!",
                            "25p combinde, wrong depth!"};

// The frame-sized combines always walk 20480 words, so besides the width
// each bitmap needs at least 128 rows.
void check_frame(const Bitmap *a, const Bitmap *b, const Bitmap *c, const Messages &m) {
    mix_need(a, m.missing);
    mix_need(b, m.missing);
    mix_need(c, m.missing);
    if (a->width != FRAME_W || b->width != a->width || c->width != b->width ||
        a->height < FRAME_H || b->height < FRAME_H || c->height < FRAME_H)
        m_fatalerror(m.size);
    if (a->depth != 18 || b->depth != a->depth || c->depth != b->depth) m_fatalerror(m.depth);
}

// The word arithmetic of each combine is in px_kernels; the destination may be A or B itself.
void combine(const Bitmap *a, const Bitmap *b, Bitmap *c, size_t n, PxCombine op) {
    px_combine(op, (const uint32_t *)a->pixels, (const uint32_t *)b->pixels, (uint32_t *)c->pixels,
               n);
}

} // namespace

void *fx_addclamp_init(void *, Bitmap *, Bitmap *, int32_t) {
    return (void *)1;
}
void fx_addclamp_done(void *) {}
void *fx_subwrap_init(void *, Bitmap *, Bitmap *, int32_t) {
    return (void *)1;
}
void fx_subwrap_done(void *) {}

void fx_addclamp_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, ADD_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_ADD_CLAMP);
}

void fx_subwrap_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, ADD_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_SUB_WRAP);
}

void fx_addwrap_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, ADD_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_ADD_WRAP);
}

void fx_subclamp_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, ADD_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_SUB_CLAMP);
}

void fx_mix50_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, MIX50_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_MIX50);
}

// Any size with equal widths; A's width x height pixels are walked, so B and
// the destination need at least A's rows.
void fx_mix25_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    mix_need(a, MIX25_MSG.missing);
    mix_need(b, MIX25_MSG.missing);
    mix_need(c, MIX25_MSG.missing);
    if (b->width != a->width) m_fatalerror(MIX25_MSG.size);
    if (c->width != b->width) m_fatalerror(MIX25_MSG.size);
    if (a->depth != 18 || b->depth != a->depth || c->depth != b->depth)
        m_fatalerror(MIX25_MSG.depth);
    int64_t n = (int64_t)a->width * a->height;
    if (n <= 0) return;
    if (mix_pixels(a) < n || mix_pixels(b) < n || mix_pixels(c) < n) m_fatalerror(MIX25_MSG.size);
    combine(a, b, c, (size_t)n, PX_MIX25);
}
