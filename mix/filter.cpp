// filter.cpp: row filters over direct-colour bitmaps: the 2 x 2 box blur,
// the horizontal edge detector and the stripe blur.
//
// All three work on packed pixel words; channel sums stay below 256, so the
// words add without carries and one mask after each shift drops the bits
// that leaked in from the byte above.
#include "mix/guard.h"
#include "mix/mix.h"
#include "platform/px_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t CHANNELS = 0x3f3f3f3fu;
constexpr uint32_t OVERFLOW = 0x40404040u;

uint32_t *words(Bitmap *b) {
    return (uint32_t *)b->pixels;
}

} // namespace

void fx_blur_render(void *, Bitmap *a, Bitmap *, Bitmap *c, int32_t, int32_t) {
    mix_need(a, "Simpleblur, bitmap missing");
    mix_need(c, "Simpleblur, bitmap missing");
    if (a->width != c->width) m_fatalerror("Simpleblur wrong bitmapsize");
    if (a->depth != 18 || c->depth != a->depth) m_fatalerror("simpleblur, wrong depth!");
    const int32_t w = a->width, h = a->height;
    if (w <= 0) return; // rows of no words: nothing to write
    // A's rows are written, and at least two black ones.
    if (c->height < std::max(h, 2)) m_fatalerror("Simpleblur wrong bitmapsize");
    const uint32_t *src = words(a);
    uint32_t *out = words(c);
    std::fill(out, out + w, 0u);
    for (int32_t r = 1; r + 1 < h; r++)
        px_blur_row(src + (size_t)r * w, src + (size_t)(r + 1) * w, out + (size_t)r * w, w);
    size_t last = h >= 3 ? (size_t)(h - 1) : 1;
    std::fill(out + last * w, out + (last + 1) * w, 0u);
}

void fx_edgedet_render(void *, Bitmap *a, Bitmap *, Bitmap *c, int32_t, int32_t) {
    mix_need(a, "edgedet, bitmap missing");
    mix_need(c, "edgedet, bitmap missing");
    if (a->width != c->width) m_fatalerror("edgedet wrong bitmapsize");
    if (a->depth != 18 || c->depth != a->depth) m_fatalerror("edgedet, wrong depth!");
    const int32_t w = a->width, h = a->height;
    if (h <= 0) return;
    // Each row writes its leading 0 even when it has no columns to compare.
    if (mix_pixels(c) < (int64_t)h * std::max(w, 1)) m_fatalerror("edgedet wrong bitmapsize");
    const uint32_t *src = words(a);
    uint32_t *out = words(c);
    for (int32_t r = 0; r < h; r++) {
        *out++ = 0;
        if (w < 2) continue;
        const uint32_t *row = src + (size_t)r * w;
        uint32_t two_back = 0, one_back = row[0];
        for (int32_t k = 1; k < w; k++) {
            uint32_t px = row[k];
            // two_back - px with channels below zero cleared (and borrowing).
            uint32_t d = two_back - px;
            uint32_t m = d & OVERFLOW;
            d &= ((m - (m >> 6)) & CHANNELS) ^ CHANNELS;
            // Doubled, then saturated at 63 per channel.
            uint32_t v = d << 1;
            m = v & OVERFLOW;
            *out++ = (v | (m - (m >> 6))) & CHANNELS;
            two_back = one_back;
            one_back = px;
        }
    }
}

void fx_stripeblur_render(void *, Bitmap *a, Bitmap *, Bitmap *c, int32_t, int32_t) {
    mix_need(a, "Stripeblur, bitmap missing");
    mix_need(c, "Stripeblur, bitmap missing");
    if (a->width != c->width) m_fatalerror("Stripeblur wrong bitmapsize");
    if (a->depth != 18 || c->depth != a->depth) m_fatalerror("stripeblur, wrong depth!");
    const int32_t w = a->width, h = a->height;
    if (h < 2 || w <= 0) return;
    if (c->height < h) m_fatalerror("Stripeblur wrong bitmapsize");
    const uint32_t *src = words(a);
    uint32_t *out = words(c);
    for (int32_t i = 0; i + 1 < h; i++) {
        // Forwards along source row i into destination row i ...
        const uint32_t *s = src + (size_t)i * w;
        uint32_t *d = out + (size_t)i * w;
        uint32_t acc = 0;
        for (int32_t k = 0; k < w; k++) d[k] = acc = ((acc + (acc << 1) + s[k]) >> 2) & CHANNELS;
        // ... then backwards over whatever destination row i + 1 holds now.
        d += w;
        acc = 0;
        for (int32_t k = w - 1; k >= 0; k--)
            d[k] = acc = ((acc + (acc << 1) + d[k]) >> 2) & CHANNELS;
    }
}

namespace {

constexpr FxEntry filter_entry(const char *name, fx_render_fn render, const char *size,
                               const char *depth, FxSide c_height, const char *c_note,
                               const char *summary, const char *target, const char *notes,
                               FxFrameUse frame, uint8_t covers = FX_NEEDS_C) {
    return {.name = name,
            .init = fx_no_state_init,
            .render = render,
            .done = fx_nothing_done,
            .params = nullptr,
            .state_size = 0,
            .palette = 0,
            .timing_row = 0,
            .timing_label = nullptr,
            .bitmaps = {{"the source", true, FX_DEPTH18, FX_ANY_SIZE, nullptr, size, depth},
                        FX_UNUSED,
                        {"the target; may be A itself",
                         true,
                         FX_DEPTH18,
                         {FX_SIDE_LIKE_A, 0},
                         c_height,
                         c_note,
                         size,
                         depth}},
            .summary = summary,
            .target = target,
            .notes = notes,
            .covers = covers,
            .frame = frame};
}

} // namespace

// clang-format off
extern constinit const FxEntry fx_blur = filter_entry(
    "blur", fx_blur_render, "Simpleblur wrong bitmapsize", "simpleblur, wrong depth!",
    {FX_SIDE_AT_LEAST_A, 0}, "at least 2 rows",
    "A 2 x 2 box blur of A, half a pixel down and left, so that blurring in place every frame "
    "leaves fading trails drifting up and to the right.",
    "overwrites A's rows of C; its top and bottom rows become black",
    "Run in place on a bitmap something draws into, it turns the drawing into glowing trails.",
    {FX_FRAME_PURE, FX_A_PIXELS, FX_C_PIXELS, FX_C_PIXELS, FX_COVERS_A_AREA});
extern constinit const FxEntry fx_edgedet = filter_entry(
    "edgedet", fx_edgedet_render, "edgedet wrong bitmapsize", "edgedet, wrong depth!",
    {FX_SIDE_AT_LEAST_A, 0}, nullptr,
    "Lights up places where a pixel is darker than the pixel two columns to its left.",
    "overwrites A's rows of C; column 0 of each row becomes black", nullptr,
    {FX_FRAME_PURE, FX_A_PIXELS, FX_C_PIXELS, FX_C_PIXELS, FX_COVERS_A_AREA});
extern constinit const FxEntry fx_stripeblur = filter_entry(
    "stripeblur", fx_stripeblur_render, "Stripeblur wrong bitmapsize", "stripeblur, wrong depth!",
    {FX_SIDE_AT_LEAST_A, 0}, nullptr,
    "A recursive smoothing along each row of A forwards, then along the next row of C "
    "backwards.",
    "overwrites A's rows of C",
    "The backward pass runs over what C's next row holds, so in place the rows smear downwards.",
    // The last row keeps what C held, smoothed: C is read and never overwritten whole.
    {FX_FRAME_PURE, FX_A_PIXELS | FX_C_PIXELS, FX_C_PIXELS}, 0);
// clang-format on
