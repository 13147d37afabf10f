// bgzoom.cpp: two tiled pictures zoomed about a circling centre and
// crossfaded; the crossfade and brightness live in per-frame palette tables,
// so a pixel costs two table lookups and one addition.
#include "warp/bgzoom.h"

#include "platform/px_kernels.h"
#include "platform/q_num.h"

#include <cmath>

// The tables of one frame: the palette words of A and B with the crossfade
// and brightness folded in, and the picture column each target column samples.
struct BgZoomFrame {
    // Indexed by a picture's palette byte, 256 words per picture; crossfade_palettes fills them
    // each frame by writing them as 1024 bytes, one per palette component.
    uint32_t pal_a[256], pal_b[256];
    // The picture column (0..127, already wrapped with & 127) that each target column samples; 256
    // entries because render stops in m_fatalerror for targets wider than 256.
    int32_t col_a[256], col_b[256];
};

// Rows from the top; the picture rows advance by sya and syb per row.
static void draw_rows(const Bitmap *a, const Bitmap *b, Bitmap *c, const BgZoomFrame &f, float za,
                      float zb, float sya, float syb, float wobble, float g) {
    // The vertical offset of the circling centre, in picture pixels before zooming. ya starts at
    // za x (wy - 64), so with za 2 and no wobble it starts at -128, which wraps to picture row 0.
    const float wy = (float)sin((double)g * 6.26) * wobble;
    float ya = za * wy + ((float)(-a->height) * 0.5f) * za;
    float yb = zb * wy + ((float)(-b->height) * 0.5f) * zb;
    const int32_t w = c->width;
    uint32_t *out = (uint32_t *)c->pixels;
    const uint8_t *s1 = a->pixels, *s2 = b->pixels;
    const uint32_t *w1 = f.pal_a, *w2 = f.pal_b;
    const int32_t *tab1 = f.col_a, *tab2 = f.col_b;
    for (int32_t r = 0; r < c->height; r++) {
        // The picture row offsets (row x 128) of this target row. Row + column
        // never leaves 0..16383 (column 0..127), so it needs no wrapping mask.
        const int32_t r1 = (q_trunc(ya) & 127) << 7;
        const int32_t r2 = (q_trunc(yb) & 127) << 7;
        // The bytes from the higher of the two row starts to the end of the 16384-byte picture;
        // e.g. a row offset of 127 x 128 = 16256 leaves 128.
        const size_t readable = (size_t)(16384 - (r1 > r2 ? r1 : r2));
        // One call fills one target row of w words from both row starts, their column tables and
        // their palette tables.
        px_zoom2_row(s1 + r1, tab1, w1, s2 + r2, tab2, w2, out, w, readable);
        out += w;
        // Row positions are a running float sum rather than recomputed per row; q_trunc and & 127
        // wrap them afresh at each row.
        ya = ya + sya;
        yb = yb + syb;
    }
}

// For each of the 1024 bytes, out_a gets ca - ramp[ca] and out_b gets ramp[cb]. So for components
// in 0..63, g = 0 leaves A's table unchanged and B's all zero, and g = 1 zeroes A's and keeps B's.
void crossfade_palettes(const uint8_t *pal_a, const uint8_t *pal_b, float g, float bright,
                        uint32_t out_a[256], uint32_t out_b[256]) {
    int8_t ramp[256];
    uint8_t *ta = (uint8_t *)out_a, *tb = (uint8_t *)out_b;
    // When px_plain_trunc holds for both factors, the kernel builds all 1024 bytes; otherwise the
    // loop below builds them with q_trunc.
    if (px_plain_trunc(g) && px_plain_trunc(bright)) {
        // Every product fits an int32 (|ca - ramp| <= 383), so plain
        // truncation is q_trunc here.
        px_crossfade_bytes(pal_a, pal_b, g, bright, ta, tb, 1024);
        return;
    }
    // ramp[k] is k x g truncated, with one entry per byte value; e.g. g = 0.25 gives ramp[63] =
    // 15.
    for (int k = 0; k < 256; k++) ramp[k] = (int8_t)q_trunc((float)k * g);
    for (int i = 0; i < 1024; i++) {
        const uint8_t ca = pal_a[i], cb = pal_b[i];
        // Brightness scales after the split: with ca 40, g 0.5 and bright 0.5 the result is (40 -
        // 20) x 0.5 = 10.
        ta[i] = (uint8_t)q_trunc((float)(ca - ramp[ca]) * bright);
        tb[i] = (uint8_t)q_trunc((float)ramp[cb] * bright);
    }
}

// Copies each parameter by name, because BgZoomState orders wobble after the brightnesses while
// BgZoomParams puts it before them; a block copy would mix them up. The block is freed in
// fx_bgzoom_done.
void *fx_bgzoom_init(void *params, Bitmap *, Bitmap *, int32_t) {
    const BgZoomParams *p = (const BgZoomParams *)params;
    BgZoomState *s = (BgZoomState *)m_alloc(sizeof(BgZoomState));
    s->zoom_a_start = p->zoom_a_start;
    s->zoom_a_end = p->zoom_a_end;
    s->zoom_b_start = p->zoom_b_start;
    s->zoom_b_end = p->zoom_b_end;
    s->bright_start = p->bright_start;
    s->bright_end = p->bright_end;
    s->wobble = p->wobble;
    return s;
}

void fx_bgzoom_render(void *handle, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,
                      int32_t duration_us) {
    const BgZoomState *st = (const BgZoomState *)handle;
    // g is the record's progress, 0 at the start and 1 when elapsed equals duration; zooms and
    // brightness move linearly between their start and end values.
    const float g = (float)((double)elapsed_us / (double)duration_us);
    float za = (st->zoom_a_end - st->zoom_a_start) * g + st->zoom_a_start;
    float zb = (st->zoom_b_end - st->zoom_b_start) * g + st->zoom_b_start;
    const float br = (st->bright_end - st->bright_start) * g + st->bright_start;

    // Zooms below 1 mirror those above: the scale is the distance from 1.
    if (za < 1.0f) za = 2.0f - za;
    if (zb < 1.0f) zb = 2.0f - zb;
    // ua and ub are the scales. A zoom of 1 gives 0, so every target pixel samples the same
    // picture point; 0.5 mirrors to 1.5, giving ua 0.5.
    const float ua = za - 1.0f, ub = zb - 1.0f;
    // Steps spread the span over width - 1 intervals, so the last column lands at the span's end.
    // The span is 2 x 128 x ua picture columns: zoom 3 gives ua 2 and 512 columns.
    const float inv_w = 1.0f / (float)q_sub(c->width, 1);
    const float inv_h = 1.0f / (float)q_sub(c->height, 1);
    const float sxa = ((float)a->width + (float)a->width) * inv_w * ua;
    const float sxb = ((float)b->width + (float)b->width) * inv_w * ub;
    const float sya = inv_h * (float)a->height * ua;
    const float syb = inv_h * (float)b->height * ub;

    // The row offsets (<< 7) and the & 127 wrapping rely on a 128-wide, 16384-byte picture.
    if (a->width != 128 || a->height != 128 || b->width != 128 || b->height != 128)
        m_fatalerror("background source pic must be 128x128");
    if (c->depth != 18 || a->depth != 8 || b->depth != 8) m_fatalerror("back check cbitmaps");
    // Wider targets would overrun col_a and col_b.
    if (c->width > 256) m_fatalerror("background dest pic must be at most 256 pixels wide");

    BgZoomFrame f;
    // The palette tables depend only on g and the brightness, so they are built once per frame
    // before any pixel.
    crossfade_palettes(a->palette, b->palette, g, br, f.pal_a, f.pal_b);

    if (c->width > 0) {
        // This axis uses cosine and draw_rows uses sine, so the centre circles; at g = 0 it sits
        // at (wobble, 0).
        const float wx = (float)cos((double)g * 6.28) * st->wobble;
        // xa starts at za x (wx - 128) and steps by sxa per column; & 127 tiles the picture.
        float xa = za * (wx + (float)(-a->width));
        float xb = zb * ((float)(-b->width) + wx);
        for (int32_t i = 0; i < c->width; i++) {
            f.col_a[i] = q_trunc(xa) & 127;
            xa = xa + sxa;
            f.col_b[i] = q_trunc(xb) & 127;
            xb = xb + sxb;
        }
    }

    // Rows are drawn only after both column tables are complete.
    if (c->height > 0) draw_rows(a, b, c, f, za, zb, sya, syb, st->wobble, g);
}

// Frees the state block allocated by fx_bgzoom_init.
void fx_bgzoom_done(void *handle) {
    m_free(handle);
}

// One entry per BgZoomParams member, with help text, unit and range; the wobble and zoom_b_end
// texts say what chaining records without a jump requires.
static const FxField bgzoom_fields[] = {
    FX_FLOAT(
        BgZoomParams, zoom_a_start, 1,
        "zoom of picture A at the start; its distance from 1 is the scale (1 is the extreme "
        "close-up, 3 shows six picture widths across the frame), values below 1 mirror those above",
        "zoom value", "-8..10", FX_FROM_START),
    FX_FLOAT(BgZoomParams, zoom_a_end, 2, "zoom of picture A at the end", "zoom value", "-8..10",
             FX_TO_END),
    FX_FLOAT(BgZoomParams, zoom_b_start, 1, "zoom of picture B at the start", "zoom value",
             "-8..10", FX_FROM_START),
    FX_FLOAT(BgZoomParams, zoom_b_end, 2,
             "zoom of picture B at the end; equal to the next record's zoom_a_start for a seamless "
             "chain",
             "zoom value", "-8..10", FX_TO_END),
    FX_FLOAT(
        BgZoomParams, wobble, 0,
        "radius of the circle the zoom centre runs round once a record, from and back to one "
        "point of it; the same in every record of a seamless chain, or the centre jumps at the "
        "cut",
        "picture pixels before zooming", "0..64", FX_CONSTANT),
    FX_FLOAT(BgZoomParams, bright_start, 1, "brightness of both pictures at the start",
             "0..1 level", "0..1", FX_FROM_START),
    FX_FLOAT(BgZoomParams, bright_end, 1, "brightness of both pictures at the end", "0..1 level",
             "0..1", FX_TO_END),
};
// Ties the field table to BgZoomParams for the entry's params.
static const FxParamType bgzoom_type = FX_PARAM_TYPE(BgZoomParams, bgzoom_fields);

// The same texts as render's m_fatalerror messages, reused in the bitmap descriptions below.
static constexpr const char *SOURCE_SIZE = "background source pic must be 128x128";
static constexpr const char *DEPTHS = "back check cbitmaps";

// The registered effect: init, render and done above, state_size matching BgZoomState. The bitmap
// descriptions restate render's checks: two 128 x 128 depth-8 sources and a depth-18 target at
// most 256 wide.
extern constinit const FxEntry fx_bgzoom = {
    .name = "bgzoom",
    .init = fx_bgzoom_init,
    .render = fx_bgzoom_render,
    .done = fx_bgzoom_done,
    .params = &bgzoom_type,
    .state_size = sizeof(BgZoomState),
    .palette = 0,
    .timing_row = 1,
    .timing_label = "Background zoom",
    .bitmaps = {{"the outgoing picture, tiled", true, FX_DEPTH8, FX_SIZE(128, 128), nullptr,
                 SOURCE_SIZE, DEPTHS},
                {"the incoming picture, tiled", true, FX_DEPTH8, FX_SIZE(128, 128), nullptr,
                 SOURCE_SIZE, DEPTHS},
                {"the target, usually the frame buffer",
                 true,
                 FX_DEPTH18,
                 {FX_SIDE_AT_MOST, 256},
                 {FX_SIDE_ANY, 0},
                 nullptr,
                 "background dest pic must be at most 256 pixels wide",
                 DEPTHS}},
    .summary = "Crossfades from picture A to picture B, each tiled endlessly at its own zoom "
               "about a slowly circling centre, scaled by a brightness.",
    .target = "overwrites every pixel of C; nothing of the previous frame is read",
    .notes = "The pictures tile: the frame never shows an edge. Palette components must lie in "
             "0..63 (as loaded pictures have them), so the two pictures never add above 63.",
    .covers = FX_NEEDS_C,
    .frame = {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE | FX_B_PIXELS | FX_B_PALETTE, FX_C_PIXELS,
              FX_C_PIXELS},
};
