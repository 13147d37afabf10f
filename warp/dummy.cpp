// dummy.cpp: the plain copy of picture A into bitmap C of the same width,
// turning palette pixels into 18-bit words when C is of depth 18.
#include "warp/warp.h"

#include <cstring>

// Copies from the start of both bitmaps, row-major, so when A has more rows than C only A's first
// c->height rows are used. The width check keeps the row strides equal.
void fx_dummy_render(void *, Bitmap *a, Bitmap *, Bitmap *c, int32_t, int32_t) {
    if (a->width != c->width) m_fatalerror("dummy xsize is not the same");
    // Only these three depth pairs pass; depth 18 into depth 8 stops in m_fatalerror.
    const bool pal_to_true = c->depth == 18 && a->depth == 8;
    const bool true_to_true = c->depth == 18 && a->depth == 18;
    const bool pal_to_pal = c->depth == 8 && a->depth == 8;
    if (!pal_to_true && !true_to_true && !pal_to_pal)
        m_fatalerror("dummy don\xB4t support true to pal");
    if (a->height < c->height) m_fatalerror("dummy source pic has fewer rows than dest pic");

    // The pixel count, clamped to 0 so an empty target copies nothing.
    const int32_t n = c->width * c->height > 0 ? c->width * c->height : 0;
    if (pal_to_true) {
        uint32_t pal[256];
        // A's 1024-byte palette read as 256 words; each source byte indexes one as its output
        // word.
        memcpy(pal, a->palette, sizeof pal);
        uint32_t *out = (uint32_t *)c->pixels;
        const uint8_t *src = a->pixels;
        for (int32_t i = 0; i < n; i++) out[i] = pal[src[i]];
    } else if (true_to_true) {
        // Depth-18 pixels take four bytes each.
        memcpy(c->pixels, a->pixels, (size_t)n * 4);
    } else {
        memcpy(c->pixels, a->pixels, (size_t)n);
        // Without A's palette, C's bytes would index C's previous colours.
        memcpy(c->palette, a->palette, 1024);
    }
}

// FX_UNUSED marks that B is not read; the size and depth descriptions restate the three checks in
// fx_dummy_render.
extern constinit const FxEntry fx_dummy = {
    .name = "dummy",
    .init = fx_no_state_init,
    .render = fx_dummy_render,
    .done = fx_nothing_done,
    .params = nullptr,
    .state_size = 0,
    .palette = 0,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {{"the picture to copy",
                 true,
                 FX_DEPTH_ANY,
                 {FX_SIDE_LIKE_A, 0},
                 {FX_SIDE_ANY, 0},
                 "at least as many rows as C; depth 18 only into depth 18",
                 "dummy xsize is not the same",
                 "dummy don\xB4t support true to pal"},
                FX_UNUSED,
                {"the target",
                 true,
                 FX_DEPTH_ANY,
                 {FX_SIDE_LIKE_A, 0},
                 {FX_SIDE_AT_MOST_A, 0},
                 nullptr,
                 "dummy xsize is not the same",
                 "dummy don\xB4t support true to pal",
                 FX_DEPTH_DIRECT_IF_A,
                 "dummy source pic has fewer rows than dest pic"}},
    .summary = "Copies picture A into C, through A's palette when C is of depth 18.",
    .target = "overwrites every pixel of C; a depth-8 target also gets A's palette",
    .notes = nullptr,
    .covers = FX_NEEDS_C,
    .gives_palette = FX_NEEDS_C,
    .frame = {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE, FX_C_PIXELS | FX_C_PALETTE,
              FX_C_PIXELS | FX_C_PALETTE},
};
