// zoom.cpp: a column table per frame and one row lookup per row; the middle
// of the frame always shows picture position (0, 64).
#include "warp/zoom.h"

#include "platform/q_num.h"

#include <cstring>

// Copies the two zoom values into state from m_alloc, so render reads nothing from params;
// fx_zoom_done frees it.
void *fx_zoom_init(void *params, Bitmap *, Bitmap *, int32_t) {
    const ZoomParams *p = (const ZoomParams *)params;
    ZoomState *s = (ZoomState *)m_alloc(sizeof(ZoomState));
    s->zoom_start = p->zoom_start;
    s->zoom_end = p->zoom_end;
    return s;
}

template <typename Pixel, typename Lut>
static void draw(Pixel *out, const uint8_t *src, int32_t w, int32_t h, float y, float sy,
                 const int32_t *table, const Lut &lut) {
    for (int32_t r = 0; r < h; r++) {
        // The picture row comes from y, wrapped to 0..127 and scaled by the 128-byte row length;
        // the & 16383 keeps row plus column inside the 16384 texels.
        const int32_t row = (q_trunc(y) & 127) * 128;
        for (int32_t k = 0; k < w; k++) out[k] = lut(src[(row + table[k]) & 16383]);
        out += w;
        y = y + sy;
    }
}

void fx_zoom_render(void *handle, Bitmap *a, Bitmap *, Bitmap *c, int32_t elapsed_us,
                    int32_t duration_us) {
    const ZoomState *st = (const ZoomState *)handle;
    const int32_t w = c->width, h = c->height;
    const float g = (float)((double)elapsed_us / (double)duration_us);
    // The zoom is linear in progress: g = 0 gives zoom_start and g = 1 gives zoom_end.
    const float z = (st->zoom_end - st->zoom_start) * g + st->zoom_start;
    const float fw = (float)a->width, fh = (float)a->height;
    // y starts at minus half the height times z, and sx and sy are chosen so the middle pixel
    // lands on x = 128 and y = -64, which wrap to the fixed centre (0, 64).
    const float y = ((float)(-a->height) * 0.5f) * z;
    float sx = ((1.0f - z) * fw) / (float)q_sub(w, 1);
    // Horizontally the span is doubled: x runs from 128z to 256 - 128z over the width. So z = 2 on
    // a 160-wide target steps about -1.61 texels a pixel, and z = 1 makes every column the same
    // texel.
    sx = sx + sx;
    const float sy = ((z - 1.0f) * fh) / (float)q_sub(h, 1);

    if (a->width != 128 || a->height != 128) m_fatalerror("background source pic must be 128x128");
    const bool pal_to_true = c->depth == 18 && a->depth == 8;
    const bool pal_to_pal = c->depth == 8 && a->depth == 8;
    if (!pal_to_true && !pal_to_pal) m_fatalerror("zoom check cbitmaps");
    // The column table below holds 256 entries, hence the width limit.
    if (w > 256) m_fatalerror("zoom dest pic must be at most 256 pixels wide");

    int32_t table[256];
    float x = z * fw;
    for (int32_t k = 0; k < w; k++) {
        // Each target column's picture column, wrapped to 0..127, is computed once and reused by
        // every row.
        table[k] = q_trunc(x) & 127;
        x = x + sx;
    }

    if (pal_to_true) {
        uint32_t pal[256];
        // The palette words become the lookup for a depth-18 target.
        memcpy(pal, a->palette, sizeof pal);
        draw((uint32_t *)c->pixels, a->pixels, w, h, y, sy, table,
             [&pal](uint8_t t) { return pal[t]; });
    } else {
        draw(c->pixels, a->pixels, w, h, y, sy, table, [](uint8_t t) { return t; });
        // A depth-8 target shows raw indices, so it takes A's 256-word palette.
        memcpy(c->palette, a->palette, 1024);
    }
}

// Releases the state fx_zoom_init allocated.
void fx_zoom_done(void *handle) {
    m_free(handle);
}

static const FxField zoom_fields[] = {
    FX_FLOAT(ZoomParams, zoom_start, 1,
             "zoom at the start; its distance from 1 is the scale (1 is "
             "the extreme close-up), values below 1 mirror it",
             "zoom value", "-8..10", FX_FROM_START),
    FX_FLOAT(ZoomParams, zoom_end, 2, "zoom at the end", "zoom value", "-8..10", FX_TO_END),
};
static const FxParamType zoom_type = FX_PARAM_TYPE(ZoomParams, zoom_fields);

// The state size matches what fx_zoom_init allocates, and the target's width bound matches the
// table in the render.
extern constinit const FxEntry fx_zoom = {
    .name = "zoom",
    .init = fx_zoom_init,
    .render = fx_zoom_render,
    .done = fx_zoom_done,
    .params = &zoom_type,
    .state_size = sizeof(ZoomState),
    .palette = 0,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {{"the picture, tiled", true, FX_DEPTH8, FX_SIZE(128, 128), nullptr,
                 "background source pic must be 128x128", "zoom check cbitmaps"},
                FX_UNUSED,
                {"the target",
                 true,
                 FX_DEPTH_ANY,
                 {FX_SIDE_AT_MOST, 256},
                 {FX_SIDE_ANY, 0},
                 nullptr,
                 "zoom dest pic must be at most 256 pixels wide",
                 "zoom check cbitmaps"}},
    .summary = "One tiled 128 x 128 picture at a zoom that moves linearly over the record.",
    .target = "overwrites every pixel of C; a depth-8 target also gets A's palette",
    .notes = "The middle of the frame always shows picture position (0, 64); the picture tiles.",
    .covers = FX_NEEDS_C,
    .gives_palette = FX_NEEDS_C,
    .frame = {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE, FX_C_PIXELS | FX_C_PALETTE,
              FX_C_PIXELS | FX_C_PALETTE},
};
