// xfade.cpp: blends picture A into picture B by the record's progress, pixel
// for pixel, into a depth-18 bitmap of the same size.
#include "warp/warp.h"

#include "platform/q_num.h"

void fx_xfade_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,
                     int32_t duration_us) {
    const float g = (float)((double)elapsed_us / (double)duration_us);
    if (a->width != b->width || a->width != c->width || a->height != b->height ||
        a->height != c->height)
        m_fatalerror("xfade all pic must have the same size");
    if (a->depth != b->depth) m_fatalerror("xfade source pics must have the same bpp");
    if (c->depth != 18) m_fatalerror("xfade dest pic must habe 18Bit");

    const int32_t n = c->width * c->height;
    uint32_t *out = (uint32_t *)c->pixels;
    if (a->depth == 8) {
        // Ramp k x g for every byte value: components above 63 (outside any
        // loaded palette) stay inside the table.
        int8_t ramp[256];
        for (int k = 0; k < 256; k++) ramp[k] = (int8_t)q_trunc((float)k * g);
        uint32_t pal_a[256], pal_b[256];
        uint8_t *ta = (uint8_t *)pal_a, *tb = (uint8_t *)pal_b;
        for (int i = 0; i < 1024; i++) {
            const uint8_t ca = a->palette[i], cb = b->palette[i];
            ta[i] = (uint8_t)(ca - ramp[ca]);
            tb[i] = (uint8_t)ramp[cb];
        }
        const uint8_t *sa = a->pixels, *sb = b->pixels;
        for (int32_t i = 0; i < n; i++) out[i] = pal_a[sa[i]] + pal_b[sb[i]];
    } else if (a->depth == 18) {
        // ramp[d] = d x g for every byte difference d = b - a (-255..255);
        // components 0..63 only use -63..63.
        int8_t ramp_tab[511];
        int8_t *ramp = ramp_tab + 255;
        for (int d = -255; d <= 255; d++) ramp[d] = (int8_t)q_trunc((float)d * g);
        const uint8_t *sa = a->pixels, *sb = b->pixels;
        uint8_t *dst = c->pixels;
        for (int32_t i = 0; i < n; i++) {
            for (int k = 1; k < 4; k++) {
                const uint8_t pa = sa[4 * i + k], pb = sb[4 * i + k];
                dst[4 * i + k] = (uint8_t)(pa + ramp[pb - pa]);
            }
        }
    } else {
        m_fatalerror("xfade check bitmaps");
    }
}
