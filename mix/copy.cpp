// copy.cpp: the copy family: crossfade scrollers, Copyadd, CopyCon and
// Copytrans, and the rectangle placement and weight they share.
//
// A depth-8 source is drawn through its palette; where a weight applies, it
// is folded into a scaled copy of the palette once per frame, so the pixel
// loops are lookups and packed saturating adds only.
#include "mix/copy.h"
#include "mix/guard.h"
#include "mix/mix.h"
#include "platform/pixel.h"
#include "platform/px_kernels.h"
#include "platform/q_num.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Clamps a 64-bit coordinate into the int32 range, so a far-off rectangle start stays large
// instead of wrapping.
int32_t saturate32(int64_t v) {
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// A depth-8 palette scaled by a weight, as 256 pixel words.
struct ScaledPalette {
    // Holds 256 words of 4 bytes, the same 1024-byte size that scale_palette reads from a palette.
    uint32_t word[256];
};

// Each of the 1024 palette bytes is scaled by weight through px_scale_bytes. memcpy then moves the
// bytes into the word array without casting between the two views.
void scale_palette(ScaledPalette &t, const uint8_t *palette, float weight) {
    uint8_t bytes[1024];
    px_scale_bytes(palette, weight, bytes, 1024);
    memcpy(t.word, bytes, sizeof bytes);
}

// The palette is read in place as 256 pixel words; index i gives the packed colour for pixel value
// i.
const uint32_t *palette_words(const Bitmap *b) {
    return (const uint32_t *)b->palette;
}

// Row-by-row walk of the rectangle; op(destination row, source row, cols).
template <class Src, class Dst, class Op>
void walk(const Bitmap *a, Bitmap *c, const CopyRect &r, Op op) {
    // An empty rectangle (cols 0) stops here; callers have already returned on negative counts.
    if (r.cols == 0) return;
    for (int32_t y = 0; y < r.rows; y++) {
        // Both rows are addressed with each bitmap's own width as the stride, starting from the
        // clipped origins that copy_rect returns.
        const Src *s = (const Src *)a->pixels + ((size_t)(r.sy0 + y) * a->width + r.sx0);
        Dst *d = (Dst *)c->pixels + ((size_t)(r.dy0 + y) * c->width + r.dx0);
        op(d, s, r.cols);
    }
}

// Each row is copied forwards, so an overlapping copy inside one bitmap
// repeats what it has already written, as a forward byte copy does.
template <class T> void forward_copy(T *d, const T *s, int32_t n) {
    for (int32_t k = 0; k < n; k++) d[k] = s[k];
}

// Gives the fraction of the record that has elapsed: 500000 us of 2000000 gives 0.25.
float progress_of(int32_t elapsed_us, int32_t duration_us) {
    return (float)elapsed_us / (float)duration_us;
}

// ADD saturates onto the target and STORE overwrites it; a depth-8 target ignores the mode.
enum class Mode { ADD, STORE };

// Copyadd and CopyCon: the same placement and dispatch, adding or storing.
void copy_render(Mode mode, const CopyParams *p, Bitmap *a, Bitmap *c, int32_t elapsed_us,
                 int32_t duration_us, const char *missing, const char *true_to_clut) {
    // Both bitmaps are checked before copy_rect reads their sides.
    mix_need(a, missing);
    mix_need(c, missing);
    CopyRect r = copy_rect(p, a->width, a->height, c->width, c->height,
                           progress_of(elapsed_us, duration_us));
    // The bitmaps are refused whatever the rectangle, as the load check does.
    if (a->depth == 18 && c->depth == 8) m_fatalerror(true_to_clut);
    // A negative count means the rectangles do not meet after clipping, so nothing is drawn.
    if (r.cols < 0 || r.rows < 0) return;
    // Direct colour into direct colour is either a saturating per-pixel add or a plain word copy.
    // Depth pairings not handled below draw nothing.
    if (a->depth == 18) {
        if (c->depth == 18) {
            if (mode == Mode::ADD)
                walk<uint32_t, uint32_t>(a, c, r, [](uint32_t *d, const uint32_t *s, int32_t n) {
                    for (int32_t k = 0; k < n; k++) d[k] = pixel_add_clamp(d[k], s[k]);
                });
            else
                walk<uint32_t, uint32_t>(a, c, r, forward_copy<uint32_t>);
        }
    } else if (a->depth == 8) {
        // For palette into direct colour, each index is looked up in A's palette words. The result
        // is then added with px_add_lookup or stored as it is.
        if (c->depth == 18) {
            const uint32_t *pal = palette_words(a);
            if (mode == Mode::ADD)
                walk<uint8_t, uint32_t>(a, c, r, [pal](uint32_t *d, const uint8_t *s, int32_t n) {
                    px_add_lookup(d, s, pal, n);
                });
            else
                walk<uint8_t, uint32_t>(a, c, r, [pal](uint32_t *d, const uint8_t *s, int32_t n) {
                    for (int32_t k = 0; k < n; k++) d[k] = pal[s[k]];
                });
        } else if (c->depth == 8) {
            // Palette into palette copies the indices in both modes, so Copyadd does not add here.
            walk<uint8_t, uint8_t>(a, c, r, forward_copy<uint8_t>);
        }
    }
}

} // namespace

// Worked case: default corners 0..16383 with no move, a 320 x 200 source and a 160 x 128 target
// clamp to columns 0..159 and rows 0..127, giving 160 x 128.
CopyRect copy_rect(const CopyParams *p, int32_t src_w, int32_t src_h, int32_t dst_w, int32_t dst_h,
                   float progress) {
    // 64-bit sums: no corner, move or size from a parameter block can overflow.
    int64_t osx = q_trunc(progress * p->src_move_x), osy = q_trunc(progress * p->src_move_y);
    // The moves scale with progress: src_move_y = -50 at progress 0.5 shifts the source rectangle
    // up by 25.
    int64_t odx = q_trunc(progress * p->dst_move_x), ody = q_trunc(progress * p->dst_move_y);
    int64_t sx0 = p->src_x0 + osx, sx1 = p->src_x1 + osx;
    int64_t sy0 = p->src_y0 + osy, sy1 = p->src_y1 + osy;
    int64_t dx0 = p->dst_x0 + odx, dx1 = p->dst_x1 + odx;
    int64_t dy0 = p->dst_y0 + ody, dy1 = p->dst_y1 + ody;
    // A negative start on one side advances the other side's start by the same amount, so pixels
    // stay paired. The far ends stay put, so the rectangle shrinks. With sy0 = -25, sy0 becomes 0
    // and dy0 grows by 25.
    if (sx0 < 0) dx0 -= sx0, sx0 = 0;
    if (sy0 < 0) dy0 -= sy0, sy0 = 0;
    if (dx0 < 0) sx0 -= dx0, dx0 = 0;
    if (dy0 < 0) sy0 -= dy0, dy0 = 0;
    // The far corners are inclusive and are cut to the last column or row of each bitmap.
    sx1 = std::min<int64_t>(sx1, (int64_t)src_w - 1);
    sy1 = std::min<int64_t>(sy1, (int64_t)src_h - 1);
    dx1 = std::min<int64_t>(dx1, (int64_t)dst_w - 1);
    dy1 = std::min<int64_t>(dy1, (int64_t)dst_h - 1);
    // The smaller of the two clipped extents is used, so the source and target rectangles have one
    // size. A minimum of -1 plus 1 gives an empty count of 0.
    int64_t cols = std::min(sx1 - sx0, dx1 - dx0) + 1;
    int64_t rows = std::min(sy1 - sy0, dy1 - dy0) + 1;
    // Counts of 0 or more never exceed the bitmaps' sides; below 0 only the sign matters.
    return {saturate32(sx0),
            saturate32(sy0),
            saturate32(dx0),
            saturate32(dy0),
            (int32_t)std::max<int64_t>(cols, -1),
            (int32_t)std::max<int64_t>(rows, -1)};
}

// 6.2831853e-6 is 2 pi per million, which turns cycles per second and microseconds into radians.
// wave1_freq 1 at 250000 us gives sin(pi/2) = 1.
float mix_weight(const CopyParams *p, int32_t elapsed_us, float progress) {
    float tf = (float)elapsed_us;
    float s1 = (float)sin(((double)p->wave1_freq * 6.2831853e-6) * (double)tf);
    float s2 = (float)sin(((double)p->wave2_freq * 6.2831853e-6) * (double)tf);
    // The weight is the sum of both waves, the base and the share of the slope reached so far.
    // With no waves, base 1 and slope -1 give 0.75 at progress 0.25.
    float weight =
        ((s1 * p->wave1_amp + s2 * p->wave2_amp) + p->mix_base) + progress * p->mix_slope;
    // The clamp keeps every palette scale within 0..1, so xscroll's two weights also stay in 0..1
    // and always sum to 1.
    if (weight < 0.0f) weight = 0.0f;
    if (weight > 1.0f) weight = 1.0f;
    return weight;
}

void fx_xscroll_render(void *handle, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,
                       int32_t duration_us) {
    const CopyParams *p = (const CopyParams *)handle;
    mix_need(a, "CopyXfade - bitmap missing");
    mix_need(b, "CopyXfade - bitmap missing");
    mix_need(c, "CopyXfade - bitmap missing");
    // The widths and heights must match because B is read at A's offsets.
    if (a->width != b->width || a->height != b->height)
        m_fatalerror("CopyXfade - both sources have to be of the same size");
    float progress = progress_of(elapsed_us, duration_us);
    CopyRect r = copy_rect(p, a->width, a->height, c->width, c->height, progress);
    // The bitmaps are refused whatever the rectangle, as the load check does.
    if (a->depth == 18) {
        // Only a depth-8 A into a depth-18 C is drawn. A direct-colour A is fatal into depth 18 or
        // 8 and returns quietly otherwise.
        if (c->depth == 18) m_fatalerror("Copytrans:TRUE to TRUE not possible");
        if (c->depth == 8) m_fatalerror("Copytrans: Truecolor to 8bit CLUT not possible");
        return;
    }
    if (a->depth != 8) return;
    if (c->depth == 8) m_fatalerror("Copytrans: 8bit to 8bit not possible");
    if (c->depth != 18) return;
    // B is read through its palette: a direct-colour B has none.
    if (!b->palette) m_fatalerror("CopyXfade - second source needs a palette");
    if (r.cols < 0 || r.rows < 0) return;
    // A is scaled by the weight and B by the rest, so weight 0.25 scales A's palette by 0.25 and
    // B's by 0.75.
    float weight = mix_weight(p, elapsed_us, progress);
    float inv = 1.0f - weight;
    ScaledPalette ta, tb;
    scale_palette(ta, a->palette, weight);
    scale_palette(tb, b->palette, inv);
    // B is addressed with A's width and origin; it has A's size, so that stays inside B.
    for (int32_t y = 0; y < r.rows && r.cols > 0; y++) {
        size_t at = (size_t)(r.sy0 + y) * a->width + r.sx0;
        const uint8_t *sa = a->pixels + at, *sb = b->pixels + at;
        uint32_t *d = (uint32_t *)c->pixels + ((size_t)(r.dy0 + y) * c->width + r.dx0);
        // Both scaled lookups land on the same destination word in one pass, so the crossfade is
        // added onto C's existing content.
        px_add_lookup2(d, sa, ta.word, sb, tb.word, r.cols);
    }
}

// B is ignored; the shared copy_render adds, using the Copyadd error texts.
void fx_copyadd_render(void *handle, Bitmap *a, Bitmap *, Bitmap *c, int32_t elapsed_us,
                       int32_t duration_us) {
    copy_render(Mode::ADD, (const CopyParams *)handle, a, c, elapsed_us, duration_us,
                "Copyadd: bitmap missing", "Copyadd: Truecolor to 8bit CLUT not possible");
}

// Uses the same placement as Copyadd, but stores instead of adding.
void fx_copycon_render(void *handle, Bitmap *a, Bitmap *, Bitmap *c, int32_t elapsed_us,
                       int32_t duration_us) {
    copy_render(Mode::STORE, (const CopyParams *)handle, a, c, elapsed_us, duration_us,
                "CopyCon: bitmap missing", "CopyCon: Truecolor to 8bit CLUT not possible");
}

void fx_copytrans_render(void *handle, Bitmap *a, Bitmap *, Bitmap *c, int32_t elapsed_us,
                         int32_t duration_us) {
    const CopyParams *p = (const CopyParams *)handle;
    mix_need(a, "Copytrans: bitmap missing");
    mix_need(c, "Copytrans: bitmap missing");
    float progress = progress_of(elapsed_us, duration_us);
    CopyRect r = copy_rect(p, a->width, a->height, c->width, c->height, progress);
    // Here the empty-rectangle return comes before the depth checks, so a rectangle that misses
    // returns without reaching them.
    if (r.cols < 0 || r.rows < 0) return;
    if (a->depth == 18 && c->depth == 18) m_fatalerror("Copytrans:TRUE to TRUE not possible");
    if (a->depth == 18 && c->depth == 8)
        m_fatalerror("Copytrans: Truecolor to 8bit CLUT not possible");
    if (a->depth == 8 && c->depth == 8) m_fatalerror("Copytrans: 8bit to 8bit not possible");
    // Only depth 8 into depth 18 reaches the add.
    if (a->depth != 8 || c->depth != 18) return;
    float weight = mix_weight(p, elapsed_us, progress);
    // At full weight the palette itself is the scaled table.
    ScaledPalette scaled;
    const uint32_t *table = palette_words(a);
    // mix_weight clamps the weight to 0..1. Exactly 1 uses the palette unscaled and skips the
    // scaling pass.
    if (weight != 1.0f) {
        scale_palette(scaled, a->palette, weight);
        table = scaled.word;
    }
    walk<uint8_t, uint32_t>(a, c, r, [table](uint32_t *d, const uint8_t *s, int32_t n) {
        px_add_lookup(d, s, table, n);
    });
}

// The field order sets each field's bit in WEIGHT_FIELDS, with mix_base as field 12. Default far
// corners of 16383 clamp to the whole bitmap for sides up to 16384.
static const FxField copy_fields[] = {
    FX_INT(CopyParams, src_x0, INT32_MIN, INT32_MAX, 0, "left column of the source rectangle",
           "pixels", "0..source width - 1", FX_CONSTANT),
    FX_INT(CopyParams, src_y0, INT32_MIN, INT32_MAX, 0, "top row of the source rectangle", "pixels",
           "0..source height - 1", FX_CONSTANT),
    FX_INT(CopyParams, src_x1, INT32_MIN, INT32_MAX, 16383,
           "right column of the source rectangle (inclusive)", "pixels", "src_x0..source width - 1",
           FX_CONSTANT),
    FX_INT(CopyParams, src_y1, INT32_MIN, INT32_MAX, 16383,
           "bottom row of the source rectangle (inclusive)", "pixels", "src_y0..source height - 1",
           FX_CONSTANT),
    FX_INT(CopyParams, dst_x0, INT32_MIN, INT32_MAX, 0, "left column of the target rectangle",
           "pixels", "0..159", FX_CONSTANT),
    FX_INT(CopyParams, dst_y0, INT32_MIN, INT32_MAX, 0, "top row of the target rectangle", "pixels",
           "0..127", FX_CONSTANT),
    FX_INT(CopyParams, dst_x1, INT32_MIN, INT32_MAX, 16383,
           "right column of the target rectangle (inclusive)", "pixels", "dst_x0..159",
           FX_CONSTANT),
    FX_INT(CopyParams, dst_y1, INT32_MIN, INT32_MAX, 16383,
           "bottom row of the target rectangle (inclusive)", "pixels", "dst_y0..127", FX_CONSTANT),
    FX_FLOAT(
        CopyParams, src_move_x, 0,
        "distance the source rectangle travels right over the record (scrolls the picture left)",
        "pixels per record", "any", FX_CONSTANT),
    FX_FLOAT(CopyParams, src_move_y, 0,
             "distance the source rectangle travels down over the record", "pixels per record",
             "any", FX_CONSTANT),
    FX_FLOAT(CopyParams, dst_move_x, 0,
             "distance the target rectangle travels right over the record", "pixels per record",
             "any", FX_CONSTANT),
    FX_FLOAT(CopyParams, dst_move_y, 0,
             "distance the target rectangle travels down over the record", "pixels per record",
             "any", FX_CONSTANT),
    FX_FLOAT(CopyParams, mix_base, 1,
             "weight at the start, before the waves (xscroll: of A against B; copytrans: of A); "
             "the weight is clamped to 0..1",
             "0..1 level", "-1..1", FX_CONSTANT),
    FX_FLOAT(CopyParams, mix_slope, 0, "weight added over the whole record",
             "0..1 level per record", "-1..1", FX_CONSTANT),
    FX_FLOAT(CopyParams, wave1_amp, 0, "amplitude of the first sine wave added to the weight",
             "0..1 level", "0..2", FX_CONSTANT),
    FX_FLOAT(CopyParams, wave1_freq, 0, "frequency of the first wave", "cycles per second", "0..10",
             FX_CONSTANT),
    FX_FLOAT(CopyParams, wave2_amp, 0, "amplitude of the second sine wave", "0..1 level", "0..2",
             FX_CONSTANT),
    FX_FLOAT(CopyParams, wave2_freq, 0, "frequency of the second wave", "cycles per second",
             "0..10", FX_CONSTANT),
};
// One parameter type serves all four copies, so every record carries the full block even where
// some fields go unread.
static const FxParamType copy_type = FX_PARAM_TYPE(CopyParams, copy_fields);

namespace {

// Every copy reads a CopyParams block through fx_params_init and keeps no state of its own; unread
// defaults to 0.
constexpr FxEntry copy_entry(const char *name, fx_render_fn render, FxBitmapUse a, FxBitmapUse b,
                             FxBitmapUse c, unsigned palette, int timing_row,
                             const char *timing_label, const char *summary, const char *target,
                             const char *notes, FxFrameUse frame, uint32_t unread = 0) {
    return {.name = name,
            .init = fx_params_init,
            .render = render,
            .done = fx_nothing_done,
            .params = &copy_type,
            .state_size = 0,
            .palette = palette,
            .timing_row = timing_row,
            .timing_label = timing_label,
            .bitmaps = {a, b, c},
            .summary = summary,
            .target = target,
            .notes = notes,
            .unread_fields = unread,
            .frame = frame};
}

// This is the shared note for every target slot; the clipping to both bitmaps happens in
// copy_rect.
constexpr const char *RECT_NOTE = "the rectangles are clipped to both bitmaps";
// mix_base to wave2_freq, fields 12 to 17: copies at full strength read no weight.
constexpr uint32_t WEIGHT_FIELDS = 0x3f000;

} // namespace

// B must match A in both sides, and both sources are read through their palettes along with C's
// own pixels each frame.
extern constinit const FxEntry fx_xscroll = copy_entry(
    "xscroll", fx_xscroll_render,
    {"the picture weighted by the mix weight", true, FX_DEPTH8, FX_ANY_SIZE, nullptr,
     "CopyXfade - both sources have to be of the same size", "Copytrans:TRUE to TRUE not possible",
     FX_DEPTH_FREE, "Copytrans: Truecolor to 8bit CLUT not possible"},
    {"the picture weighted by 1 - the mix weight, read at A's places",
     true,
     FX_DEPTH8,
     {FX_SIDE_LIKE_A, 0},
     {FX_SIDE_LIKE_A, 0},
     nullptr,
     "CopyXfade - both sources have to be of the same size",
     "CopyXfade - second source needs a palette"},
    {"the target, usually the frame buffer", true, FX_DEPTH18, FX_ANY_SIZE, RECT_NOTE, nullptr,
     "Copytrans: 8bit to 8bit not possible"},
    FX_NEEDS_B, 5, "Crossfade Scrollers",
    "Crossfades two pictures of one size in a moving rectangle and adds the mix onto C.",
    "adds onto C with saturation inside the rectangle; the rest of C is left as it is",
    "A long picture scrolls past when the source rectangle moves (src_move_y) over the record.",
    {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE | FX_B_PIXELS | FX_B_PALETTE | FX_C_PIXELS,
     FX_C_PIXELS});
// Copyadd marks the weight fields unread, because copy_render never calls mix_weight.
extern constinit const FxEntry fx_copyadd = copy_entry(
    "copyadd", fx_copyadd_render,
    {"the picture to add", true, FX_DEPTH_ANY, FX_ANY_SIZE, "depth 18 only into depth 18", nullptr,
     "Copyadd: Truecolor to 8bit CLUT not possible"},
    FX_UNUSED,
    {"the target", true, FX_DEPTH_ANY, FX_ANY_SIZE, RECT_NOTE, nullptr,
     "Copyadd: Truecolor to 8bit CLUT not possible", FX_DEPTH_DIRECT_IF_A},
    0, 0, nullptr, "Adds a moving rectangle of picture A onto C.",
    "adds onto C with saturation inside the rectangle (a depth-8 target gets A's indices copied)",
    "The mix and wave fields are not read.",
    {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE | FX_C_PIXELS, FX_C_PIXELS}, WEIGHT_FIELDS);
// CopyCon reads no pixels of C, because it overwrites inside the rectangle.
extern constinit const FxEntry fx_copycon = copy_entry(
    "copycon", fx_copycon_render,
    {"the picture to copy", true, FX_DEPTH_ANY, FX_ANY_SIZE, "depth 18 only into depth 18", nullptr,
     "CopyCon: Truecolor to 8bit CLUT not possible"},
    FX_UNUSED,
    {"the target", true, FX_DEPTH_ANY, FX_ANY_SIZE, RECT_NOTE, nullptr,
     "CopyCon: Truecolor to 8bit CLUT not possible", FX_DEPTH_DIRECT_IF_A},
    0, 0, nullptr, "Copies a moving rectangle of picture A into C.",
    "overwrites C inside the rectangle; the rest of C is left as it is",
    "The mix and wave fields are not read.",
    {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE, FX_C_PIXELS}, WEIGHT_FIELDS);
// Copytrans reads the weight fields, so it passes no unread mask.
extern constinit const FxEntry fx_copytrans = copy_entry(
    "copytrans", fx_copytrans_render,
    {"the palette picture to add", true, FX_DEPTH8, FX_ANY_SIZE, nullptr, nullptr,
     "Copytrans:TRUE to TRUE not possible", FX_DEPTH_FREE,
     "Copytrans: Truecolor to 8bit CLUT not possible"},
    FX_UNUSED,
    {"the target", true, FX_DEPTH18, FX_ANY_SIZE, RECT_NOTE, nullptr,
     "Copytrans: 8bit to 8bit not possible"},
    0, 0, nullptr,
    "Adds a moving rectangle of picture A onto C at a weight that moves over the "
    "record.",
    "adds onto C with saturation inside the rectangle; the rest of C is left as it is",
    "At weight 1 the picture is added at full strength; the weight fades text in and out.",
    {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE | FX_C_PIXELS, FX_C_PIXELS});
