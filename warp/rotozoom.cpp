// rotozoom.cpp: per frame a column table and a row table of packed picture
// positions; a pixel's picture address is one addition of the two.
#include "warp/rotozoom.h"

#include "platform/px_kernels.h"
#include "platform/q_num.h"

#include <cmath>
#include <cstring>

// Copies each of the six parameters by name into a fresh state block, which fx_rotozoom_done
// frees.
void *fx_rotozoom_init(void *params, Bitmap *, Bitmap *, int32_t) {
    const RotozoomParams *p = (const RotozoomParams *)params;
    RotozoomState *s = (RotozoomState *)m_alloc(sizeof(RotozoomState));
    s->zoom_mid = p->zoom_mid;
    s->zoom_swing = p->zoom_swing;
    s->zoom_cycles = p->zoom_cycles;
    s->angle_mid = p->angle_mid;
    s->angle_swing = p->angle_swing;
    s->angle_cycles = p->angle_cycles;
    return s;
}

// Cosine and sine of an angle in degrees (3.14 stands in for pi).
static void cos_sin(float deg, float *c, float *s) {
    // 0.0055555557 is 1/180, so 90 degrees gives r = 1.57.
    const double r = (double)(deg * 0.0055555557f) * 3.14;
    *c = (float)cos(r);
    *s = (float)sin(r);
}

// Packs a point into 0..16383: row (v & 127) x 128 plus column (u & 127). E.g. u = 130 and v = -1
// give 127 x 128 + 2 = 16258.
static int32_t packed(float u, float v) {
    return ((q_trunc(v) & 127) << 7) + (q_trunc(u) & 127);
}

// Fills one packed position per target column and one per row; render adds rows[r] to cols[k] and
// masks with 16383 to find the picture element.
void rotozoom_tables(const RotozoomState *st, int32_t elapsed_us, int32_t duration_us,
                     int32_t width, int32_t height, int32_t *cols, int32_t *rows) {
    const float g = (float)((double)elapsed_us / (double)duration_us);
    const double gd = (double)g;
    // Angle and zoom radius each follow a cosine over the record, starting at mid + swing when g
    // is 0; e.g. angle_mid 0 and angle_swing 180 start at 180 degrees.
    float a = (float)cos(((double)st->angle_cycles * 6.28) * gd);
    a = a * st->angle_swing + st->angle_mid;
    float w = (float)cos(((double)st->zoom_cycles * 6.28) * gd);
    w = w * st->zoom_swing + st->zoom_mid;

    float ca, sa, cp, sp, cm, sm;
    cos_sin(a, &ca, &sa);
    cos_sin(a + 90.0f, &cp, &sp);
    cos_sin(a - 90.0f, &cm, &sm);

    // Guide point on the circle of radius w; the points a quarter turn either
    // side of it give the column and row directions.
    const float pu = w * ca, pv = w * sa;
    // fx is 2/width, so a whole row spans twice the chord from the guide point to the point a
    // quarter turn ahead. E.g. width 160, radius 64, angle 0: each step is about (-0.8, 0.8), 128
    // picture pixels each way across the row.
    const float fx = 1.0f / (float)width + 1.0f / (float)width;
    const float sxu = fx * (w * cp - pu), sxv = fx * (w * sp - pv);
    const float fy = 1.0f / (float)height + 1.0f / (float)height;
    const float syu = fy * (w * cm - pu), syv = fy * (w * sm - pv);

    // Both tables start from the guide point offset by 32 in u and v.
    float xu = pu + 32.0f, xv = pv + 32.0f;
    float yu = xu, yv = xv;
    // Capping at ROTOZOOM_MAX keeps the writes inside the caller's arrays; render builds the
    // tables before its size check.
    const int32_t nw = width < ROTOZOOM_MAX ? width : ROTOZOOM_MAX;
    const int32_t nh = height < ROTOZOOM_MAX ? height : ROTOZOOM_MAX;
    for (int32_t k = 0; k < nw; k++) {
        cols[k] = packed(xu, xv);
        xu += sxu;
        xv += sxv;
    }
    for (int32_t r = 0; r < nh; r++) {
        rows[r] = packed(yu, yv);
        yu += syu;
        yv += syv;
    }
}

// The loop for the cases without a kernel. lut turns each source element into an output pixel (the
// identity in both uses), and & 16383 keeps the summed entries inside the 128 x 128 picture.
template <typename Pixel, typename Src, typename Lut>
static void draw(Pixel *out, const Src *src, int32_t w, int32_t h, const int32_t *cols,
                 const int32_t *rows, const Lut &lut) {
    for (int32_t r = 0; r < h; r++) {
        const int32_t base = rows[r];
        for (int32_t k = 0; k < w; k++) out[k] = lut(src[(base + cols[k]) & 16383]);
        out += w;
    }
}

void fx_rotozoom_render(void *handle, Bitmap *a, Bitmap *, Bitmap *c, int32_t elapsed_us,
                        int32_t duration_us) {
    // The tables live on the stack, sized by the largest allowed target side.
    int32_t cols[ROTOZOOM_MAX], rows[ROTOZOOM_MAX];
    const int32_t w = c->width, h = c->height;
    rotozoom_tables((const RotozoomState *)handle, elapsed_us, duration_us, w, h, cols, rows);

    if (a->width != 128 || a->height != 128) m_fatalerror("rotzoomer source pic must be 128x128");
    const bool pal_to_true = c->depth == 18 && a->depth == 8;
    const bool true_to_true = c->depth == 18 && a->depth == 18;
    const bool pal_to_pal = c->depth == 8 && a->depth == 8;
    if (!pal_to_true && !true_to_true && !pal_to_pal)
        m_fatalerror("rotzoomer don\xB4t support true to pal");
    if (w > ROTOZOOM_MAX || h > ROTOZOOM_MAX)
        m_fatalerror("rotzoomer dest pic must be at most 160x160");

    // Depth 8 into depth 18 uses px_pic128_row with A's palette words as the lookup, one call per
    // target row with that row's base.
    if (pal_to_true) {
        uint32_t pal[256];
        memcpy(pal, a->palette, sizeof pal);
        uint32_t *out = (uint32_t *)c->pixels;
        for (int32_t r = 0; r < h; r++, out += w)
            px_pic128_row(a->pixels, cols, rows[r], pal, out, w);
    } else if (true_to_true) {
        draw((uint32_t *)c->pixels, (const uint32_t *)a->pixels, w, h, cols, rows,
             [](uint32_t t) { return t; });
    } else {
        draw(c->pixels, a->pixels, w, h, cols, rows, [](uint8_t t) { return t; });
        // A depth-8 target needs A's palette so its bytes show A's colours.
        memcpy(c->palette, a->palette, 1024);
    }
}

// Frees the state block allocated by fx_rotozoom_init.
void fx_rotozoom_done(void *handle) {
    m_free(handle);
}

// One entry per RotozoomParams member, with help text, unit and range; all six are FX_CONSTANT,
// since the motion comes from the cosines in rotozoom_tables.
static const FxField rotozoom_fields[] = {
    FX_FLOAT(RotozoomParams, zoom_mid, 64,
             "centre of the zoom swing: the radius of the guide circle; a radius of 64 shows the "
             "picture about once across the frame",
             "picture pixels", "-128..128", FX_CONSTANT),
    FX_FLOAT(RotozoomParams, zoom_swing, 32, "amplitude of the zoom swing", "picture pixels",
             "0..128", FX_CONSTANT),
    FX_FLOAT(RotozoomParams, zoom_cycles, 1,
             "zoom swings over the record (a cosine, starting at zoom_mid + zoom_swing)",
             "cycles per record", "0..20", FX_CONSTANT),
    FX_FLOAT(RotozoomParams, angle_mid, 0, "centre of the rotation swing", "degrees", "-360..360",
             FX_CONSTANT),
    FX_FLOAT(RotozoomParams, angle_swing, 180, "amplitude of the rotation swing", "degrees",
             "0..1440", FX_CONSTANT),
    FX_FLOAT(RotozoomParams, angle_cycles, 1, "rotation swings over the record (a cosine)",
             "cycles per record", "0..20", FX_CONSTANT),
};
static const FxParamType rotozoom_type = FX_PARAM_TYPE(RotozoomParams, rotozoom_fields);

// Shared by render's depth check and both bitmap descriptions.
static constexpr const char *DEPTHS = "rotzoomer don\xB4t support true to pal";

// The registered effect. Its bitmap descriptions restate render's checks: a 128 x 128 picture of
// any depth, B unused, and a target at most ROTOZOOM_MAX on each side.
extern constinit const FxEntry fx_rotozoom = {
    .name = "rotozoom",
    .init = fx_rotozoom_init,
    .render = fx_rotozoom_render,
    .done = fx_rotozoom_done,
    .params = &rotozoom_type,
    .state_size = sizeof(RotozoomState),
    .palette = 0,
    .timing_row = 4,
    .timing_label = "Zoomrotator",
    .bitmaps = {{"the picture, tiled", true, FX_DEPTH_ANY, FX_SIZE(128, 128),
                 "depth 18 only into a depth-18 target", "rotzoomer source pic must be 128x128",
                 DEPTHS},
                FX_UNUSED,
                {"the target",
                 true,
                 FX_DEPTH_ANY,
                 {FX_SIDE_AT_MOST, ROTOZOOM_MAX},
                 {FX_SIDE_AT_MOST, ROTOZOOM_MAX},
                 "depth 8 only from a depth-8 picture",
                 "rotzoomer dest pic must be at most 160x160",
                 DEPTHS,
                 FX_DEPTH_DIRECT_IF_A}},
    .summary = "A tiled 128 x 128 picture rotated and zoomed about its centre, angle and zoom "
               "each swinging along a cosine over the record.",
    .target = "overwrites every pixel of C; a depth-8 target also gets A's palette",
    .notes = "The picture tiles endlessly. A depth-8 picture goes through its palette into a "
             "depth-18 target.",
    .covers = FX_NEEDS_C,
    .gives_palette = FX_NEEDS_C,
    .frame = {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE, FX_C_PIXELS | FX_C_PALETTE,
              FX_C_PIXELS | FX_C_PALETTE},
};
