// fade.cpp: the fade mask, which blends picture A into picture B through a
// moving mask, and the shade mask, which draws that mask itself.
//
// The mask level (0..255) is a ramp across every row between a left and a
// right edge level; each edge level follows its own sine wave over the
// record, inside an envelope that opens and closes once. Inside a row the
// level runs as 8.8 fixed point and selects a row of scale_table, so the
// blend is one lookup and one add per channel (in 16-bit lanes with SSE2,
// which give the same values).
#include "mix/guard.h"
#include "mix/mix.h"
#include "mix/fade.h"
#include "platform/px_kernels.h"
#include "platform/q_num.h"
#include "platform/tables.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

struct FadeEdges {
    float left, left_step, right, right_step;
};

// The edge levels of row 0 and their steps per row for a frame of width w.
// The division is done in double precision, everything else in single
// precision except the sines.
FadeEdges fade_edges(const FadeMaskParams *p, int32_t w, int32_t elapsed_us, int32_t duration_us) {
    float progress = (float)((double)elapsed_us / (double)duration_us);
    float amp = (float)sin((double)progress * 3.14) * 127.0f;
    float base = 127.0f - amp;
    auto level = [&](float rate) {
        return (float)q_trunc((base + amp * (float)sin((double)(progress * rate))) + 127.0f);
    };
    float ws = 1.0f / (float)((int64_t)w - 1);
    FadeEdges e;
    e.left = level(p->rate_left_start);
    e.left_step = (level(p->rate_left_end) - e.left) * ws;
    e.right = level(p->rate_right_start);
    e.right_step = (level(p->rate_right_end) - e.right) * ws;
    return e;
}

// The 8.8 level at the left end of a row and its step per column.
struct RowRamp {
    uint32_t pos, step;
};

RowRamp row_ramp(const FadeEdges &e, int32_t w) {
    int32_t step = q_trunc(((e.right - e.left) / (float)((int64_t)w + 1)) * 256.0f);
    int32_t pos = q_trunc(e.left * 256.0f);
    return {(uint32_t)pos, (uint32_t)step};
}

// Whole words of A are blended towards B row by row (px_fade_row); a depth-8
// A is first looked up in its palette, one row at a time. The destination
// keeps its byte 0 and may be B itself.
void fade_rows(FadeEdges e, const Bitmap *a, const uint32_t *b, uint32_t *c, int32_t w, int32_t h) {
    const uint32_t *pal = (const uint32_t *)a->palette;
    std::vector<uint32_t> colours(a->depth == 18 ? 0 : (size_t)w);
    for (int32_t y = 0; y < h; y++) {
        RowRamp ramp = row_ramp(e, w);
        size_t i = (size_t)y * w;
        const uint32_t *wa = (const uint32_t *)a->pixels + i;
        if (a->depth != 18) {
            px_lookup_row(a->pixels + i, pal, colours.data(), w);
            wa = colours.data();
        }
        px_fade_row(wa, b + i, c + i, w, ramp.pos, ramp.step, scale_table);
        e.left += e.left_step;
        e.right += e.right_step;
    }
}

} // namespace

void fx_fademask_render(void *handle, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,
                        int32_t duration_us) {
    mix_need(a, "fadem, bitmap missing");
    mix_need(b, "fadem, bitmap missing");
    mix_need(c, "fadem, bitmap missing");
    const int32_t w = c->width, h = c->height;
    FadeEdges e = fade_edges((const FadeMaskParams *)handle, w, elapsed_us, duration_us);
    if (b->depth != 18 || c->depth != 18)
        m_fatalerror("fadem all sourcepic1 and destpic must be 18bit");
    if (a->width != b->width || b->width != c->width || a->height != b->height ||
        b->height != c->height)
        m_fatalerror("fadem all pics must have the same size");
    if (!scale_table) Init_Tabs();
    const uint32_t *pb = (const uint32_t *)b->pixels;
    uint32_t *pc = (uint32_t *)c->pixels;
    fade_rows(e, a, pb, pc, w, h);
}

void fx_shademask_render(void *handle, Bitmap *, Bitmap *, Bitmap *c, int32_t elapsed_us,
                         int32_t duration_us) {
    mix_need(c, "shadem, bitmap missing");
    const int32_t w = c->width, h = c->height;
    FadeEdges e = fade_edges((const FadeMaskParams *)handle, w, elapsed_us, duration_us);
    if (c->depth != 8) m_fatalerror("shadem dest pic1 must be 8bit!!");
    for (int32_t y = 0; y < h; y++) {
        RowRamp ramp = row_ramp(e, w);
        uint8_t *out = c->pixels + (size_t)y * w;
        for (int32_t x = 0; x < w; x++) {
            out[x] = (uint8_t)((ramp.pos >> 8) & 255);
            ramp.pos += ramp.step;
        }
        e.left += e.left_step;
        e.right += e.right_step;
    }
}

static const FxField fademask_fields[] = {
    FX_FLOAT(FadeMaskParams, rate_left_start, 13, "wave rate of the left-edge level of row 0",
             "radians per record", "0..300", FX_CONSTANT),
    FX_FLOAT(FadeMaskParams, rate_left_end, 223,
             "wave rate of the level the left edge moves towards, row by row down to the last row",
             "radians per record", "0..300", FX_CONSTANT),
    FX_FLOAT(FadeMaskParams, rate_right_start, 45, "wave rate of the right-edge level of row 0",
             "radians per record", "0..300", FX_CONSTANT),
    FX_FLOAT(FadeMaskParams, rate_right_end, 24,
             "wave rate of the level the right edge moves towards, row by row",
             "radians per record", "0..300", FX_CONSTANT),
};
static const FxParamType fademask_type = FX_PARAM_TYPE(FadeMaskParams, fademask_fields);

static constexpr const char *FADE_SIZE = "fadem all pics must have the same size";
static constexpr const char *FADE_DEPTH = "fadem all sourcepic1 and destpic must be 18bit";

extern constinit const FxEntry fx_fademask = {
    .name = "fademask",
    .init = fx_params_init,
    .render = fx_fademask_render,
    .done = fx_nothing_done,
    .params = &fademask_type,
    .state_size = 0,
    .palette = 0,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {{"the picture blended in where the mask is high", true, FX_DEPTH_ANY, FX_ANY_SIZE,
                 "depth 18, or a palette picture", FADE_SIZE, nullptr},
                {"the picture shown where the mask is low",
                 true,
                 FX_DEPTH18,
                 {FX_SIDE_LIKE_A, 0},
                 {FX_SIDE_LIKE_A, 0},
                 nullptr,
                 FADE_SIZE,
                 FADE_DEPTH},
                {"the target; may be B itself",
                 true,
                 FX_DEPTH18,
                 {FX_SIDE_LIKE_A, 0},
                 {FX_SIDE_LIKE_A, 0},
                 nullptr,
                 FADE_SIZE,
                 FADE_DEPTH}},
    .summary = "Blends picture A over picture B through a moving mask: a level 0..255 that ramps "
               "across each row between two edge levels waving over the record.",
    .target = "overwrites every pixel of C (byte 0 of each pixel is kept)",
    .notes = "The mask opens and closes once over the record: at its start and end C shows B "
             "alone.",
    .covers = FX_NEEDS_C,
    // Byte 0 of each pixel of C is kept: never whole.
    .frame = {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE | FX_B_PIXELS, FX_C_PIXELS},
};

extern constinit const FxEntry fx_shademask = {
    .name = "shademask",
    .init = fx_params_init,
    .render = fx_shademask_render,
    .done = fx_nothing_done,
    .params = &fademask_type,
    .state_size = 0,
    .palette = 0,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {FX_UNUSED,
                FX_UNUSED,
                {"the target, receiving the mask levels", true, FX_DEPTH8, FX_ANY_SIZE, nullptr,
                 nullptr, "shadem dest pic1 must be 8bit!!"}},
    .summary = "Draws the fade mask itself: each pixel of C gets the blend level 0..255 the fade "
               "mask would use there.",
    .target = "overwrites every pixel of C; its palette is left as it is",
    .notes = "With a grey ramp as C's palette the mask shows as shades.",
    .covers = FX_NEEDS_C,
    .frame = {FX_FRAME_PURE, 0, FX_C_PIXELS, FX_C_PIXELS},
};
