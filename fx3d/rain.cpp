// rain.cpp: the rain effect.
#include "rain.h"

#include "fx3d.h"
#include "platform/pixel.h"
#include "plane3d.h"
#include "platform/q_num.h"

#include <cstring>

// Halves A's palette and restarts the beams from the shared generator; rain keeps no handle, all
// its state living in water_random and in A.
void *fx_rain_init(void *, Bitmap *a, Bitmap *, int32_t) {
    // The palette is halved below, so the map must have one.
    if (a->depth != 8) m_fatalerror("rain source1 must be 8bit!!");
    uint32_t *pal = (uint32_t *)a->palette;
    // Each byte of every entry is shifted right one and kept to its low six bits, so no bit spills
    // in from the neighbouring byte: 0x7E becomes 0x3F. Each record's init halves again.
    for (int i = 0; i < 256; i++) pal[i] = (pal[i] >> 1) & 0x3f3f3f3fu;
    int32_t w = a->width;
    int32_t &rand_state = water_random.rand_state;
    for (BeamState &b : water_random.beams) {
        int32_t s1 = lfsr16_step(rand_state), s2 = lfsr16_step(s1), s3 = lfsr16_step(s2);
        int32_t s4 = lfsr16_step(s3), s5 = lfsr16_step(s4);
        b.countdown = s1 & 0xBF;
        b.x = s2 & 0xFF;
        // Rows count in units of A's width here: y_offset a row 0..127, dy_offset -8..7 rows.
        b.y_offset = q_mul(s3 & 0x7F, w);
        b.dx = (s4 & 0xF) - 8;
        b.dy_offset = q_mul((s5 & 0xF) - 8, w);
        rand_state = s5;
    }
    return FX_NO_STATE;
}

void fx_rain_render(void *, Bitmap *a, Bitmap *, Bitmap *c, int32_t, int32_t) {
    if (a->width != c->width || a->height != c->height)
        m_fatalerror("rain all pics must have same size!!");
    if (c->depth != 18) m_fatalerror("rain dest pic1 must be 18bit!!");
    if (a->depth != 8) m_fatalerror("rain source1 must be 8bit!!");
    // Rows 0 and H - 1 are cleared below, so the map needs at least one row.
    if (a->width < 0 || a->height < 1) m_fatalerror("rain map too small");

    int64_t w = a->width, h = a->height;
    uint8_t *map = a->pixels;
    // Drops and squares land only above the last four rows.
    int64_t end = w * (h - 4);
    int32_t &rain_pos = water_random.rain_pos, &rain_val = water_random.rain_val;
    int32_t &rand_state = water_random.rand_state;

    for (int i = 0; i < 100; i++) {
        rain_pos = lfsr16_step(rain_pos);
        rain_val = lfsr16_step(rain_val);
        // A drop at or past end is skipped, but its generator steps still happen, so the sequence
        // does not depend on the map size.
        if (rain_pos < end) map[rain_pos] = (uint8_t)rain_val;
    }

    for (BeamState &b : water_random.beams) {
        // The square's corner wraps to 16 bits like the plane's spot; each of its 16 cells is then
        // tested against end.
        int64_t p = q_add(b.x, b.y_offset) & 0xFFFF;
        b.countdown = q_sub(b.countdown, 1);
        if (b.countdown == 0) {
            int32_t t1 = lfsr16_step(rand_state), t2 = lfsr16_step(t1), t3 = lfsr16_step(t2);
            // The turn matches the plane's: countdown 7..38, dx -8..7, and a row step scaled by
            // the width.
            b.countdown = (t1 & 0x1F) + 7;
            b.dx = (t2 & 0xF) - 8;
            b.dy_offset = q_mul((int32_t)w, (t3 & 0xF) - 8);
            rand_state = t3;
        }
        for (int64_t j = 0; j < 4; j++)
            for (int64_t i = 0; i < 4; i++) {
                int64_t k = p + j * w + i;
                if (k < end) map[k] = 255;
            }
        b.x = q_add(b.x, b.dx);
        b.y_offset = q_add(b.y_offset, b.dy_offset);
    }

    water_smooth(map, a->width, a->height);

    uint32_t *pal = (uint32_t *)a->palette;
    // Entry 0 follows entry 1 every frame, after init has halved both.
    pal[0] = pal[1];
    uint32_t *dst = (uint32_t *)c->pixels;
    int64_t count = (int64_t)c->width * c->height;
    // Each target pixel gets the palette colour of its map byte added with saturation; C is not
    // cleared here, so the rain builds on whatever C holds.
    for (int64_t k = 0; k < count; k++) dst[k] = pixel_add_clamp(pal[map[k]], dst[k]);
}

// No parameters and no state block; fx_nothing_done ends each record.
extern constinit const FxEntry fx_rain = {
    .name = "rain",
    .init = fx_rain_init,
    .render = fx_rain_render,
    .done = fx_nothing_done,
    .params = nullptr,
    .state_size = 0,
    .palette = FX_NEEDS_A,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {{"the intensity map, worked in place every frame; its palette gives the colours",
                 true,
                 FX_DEPTH8,
                 {FX_SIDE_ANY, 0},
                 {FX_SIDE_AT_LEAST, 1},
                 nullptr,
                 "rain all pics must have same size!!",
                 "rain source1 must be 8bit!!"},
                FX_UNUSED,
                {"the target",
                 true,
                 FX_DEPTH18,
                 {FX_SIDE_LIKE_A, 0},
                 {FX_SIDE_LIKE_A, 0},
                 nullptr,
                 "rain all pics must have same size!!",
                 "rain dest pic1 must be 18bit!!"}},
    .summary = "Random drops and eight wandering squares fall into an intensity map that smooths "
               "and drifts up, its colours added onto C.",
    .target = "adds onto C with saturation",
    .notes = "When the record becomes current A's palette is halved (once per record), and "
             "palette entry 0 follows entry 1 every frame. The drops and squares draw from the "
             "random generator the 3D plane's water uses. Drops land at random among the first "
             "65,536 pixels of the map, so a map smaller than 256 x 256 catches only some of them "
             "(a 160 x 128 one about a third).",
    .frame = {FX_FRAME_STATEFUL, FX_A_PIXELS | FX_A_PALETTE | FX_C_PIXELS,
              FX_A_PIXELS | FX_A_PALETTE | FX_C_PIXELS, 0, FX_COVERS_ALL, FX_A_PALETTE},
};
