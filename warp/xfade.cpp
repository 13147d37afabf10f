// xfade.cpp: blends picture A into picture B by the record's progress, pixel
// for pixel, into a depth-18 bitmap of the same size.
#include "warp/bgzoom.h"

#include "platform/q_num.h"

void fx_xfade_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,
                     int32_t duration_us) {
    // Progress as a fraction of the record: 250000 us of 1000000 gives g = 0.25.
    const float g = (float)((double)elapsed_us / (double)duration_us);
    if (a->width != b->width || a->width != c->width || a->height != b->height ||
        a->height != c->height)
        m_fatalerror("xfade all pic must have the same size");
    if (a->depth != b->depth) m_fatalerror("xfade source pics must have the same bpp");
    // C must be depth 18 even for depth-8 sources, since the output is palette words.
    if (c->depth != 18) m_fatalerror("xfade dest pic must habe 18Bit");

    const int32_t n = c->width * c->height;
    uint32_t *out = (uint32_t *)c->pixels;
    if (a->depth == 8) {
        uint32_t pal_a[256], pal_b[256];
        // Each output pixel is the sum of an entry of pal_a, chosen by A's index, and an entry of
        // pal_b, chosen by B's index.
        crossfade_palettes(a->palette, b->palette, g, 1.0f, pal_a, pal_b);
        const uint8_t *sa = a->pixels, *sb = b->pixels;
        for (int32_t i = 0; i < n; i++) out[i] = pal_a[sa[i]] + pal_b[sb[i]];
    } else if (a->depth == 18) {
        // ramp[d] = d x g for every byte difference d = b - a (-255..255);
        // components 0..63 only use -63..63.
        int8_t ramp_tab[511];
        // Offsetting by 255 lets ramp be indexed directly by the signed difference pb - pa.
        int8_t *ramp = ramp_tab + 255;
        // With g = 0.25, d = 40 gives 10 and d = -40 gives -10.
        for (int d = -255; d <= 255; d++) ramp[d] = (int8_t)q_trunc((float)d * g);
        const uint8_t *sa = a->pixels, *sb = b->pixels;
        uint8_t *dst = c->pixels;
        for (int32_t i = 0; i < n; i++) {
            // k starts at 1, so byte 0 of each four-byte pixel of C is never written.
            for (int k = 1; k < 4; k++) {
                const uint8_t pa = sa[4 * i + k], pb = sb[4 * i + k];
                // This is pa plus g times the gap: pa = 20, pb = 60 and g = 0.25 give 30; g = 0
                // keeps A and g = 1 reaches B.
                dst[4 * i + k] = (uint8_t)(pa + ramp[pb - pa]);
            }
        }
    } else {
        // Matching depths other than 8 or 18 are fatal.
        m_fatalerror("xfade check bitmaps");
    }
}

// B is held to A's size and depth, and C to A's size at depth 18, matching the checks in the
// render.
extern constinit const FxEntry fx_xfade = {
    .name = "xfade",
    .init = fx_no_state_init,
    .render = fx_xfade_render,
    .done = fx_nothing_done,
    .params = nullptr,
    .state_size = 0,
    .palette = 0,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {{"the outgoing picture", true, FX_DEPTH_ANY, FX_ANY_SIZE, "the depth of B",
                 "xfade all pic must have the same size",
                 "xfade source pics must have the same bpp"},
                {"the incoming picture",
                 true,
                 FX_DEPTH_ANY,
                 {FX_SIDE_LIKE_A, 0},
                 {FX_SIDE_LIKE_A, 0},
                 "the depth of A",
                 "xfade all pic must have the same size",
                 "xfade source pics must have the same bpp",
                 FX_DEPTH_LIKE_A},
                {"the target",
                 true,
                 FX_DEPTH18,
                 {FX_SIDE_LIKE_A, 0},
                 {FX_SIDE_LIKE_A, 0},
                 nullptr,
                 "xfade all pic must have the same size",
                 "xfade dest pic must habe 18Bit"}},
    .summary = "Blends picture A into picture B pixel for pixel as the record progresses.",
    .target = "overwrites every pixel of C",
    .notes = nullptr,
    .covers = FX_NEEDS_C,
    // From direct-colour pictures byte 0 of each pixel of C is kept: never whole.
    .frame = {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE | FX_B_PIXELS | FX_B_PALETTE, FX_C_PIXELS},
};
