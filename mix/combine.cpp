// combine.cpp: whole-frame combinations of two direct-colour bitmaps.
//
// Pixels are packed words (byte 0 unused, then red, green, blue in 0..63);
// every operation works on all four bytes at once with masks instead of
// per-channel code (platform/px_kernels, four words at a time with SSE2).
#include "mix/guard.h"
#include "mix/mix.h"
#include "platform/px_kernels.h"

#include <cstddef>

namespace {

// FRAME_PIXELS is 160 x 128. The fixed combines walk this many words, however tall the bitmaps
// are.
constexpr int32_t FRAME_W = 160;
constexpr int32_t FRAME_H = 128;
constexpr size_t FRAME_PIXELS = 20480;

// These are the three fatal-error texts of one combine, in the order they are checked: missing
// bitmap, size, depth.
struct Messages {
    const char *missing, *size, *depth;
};

// ADD_MSG serves all four add and subtract combines, so their errors read alike.
constexpr Messages ADD_MSG = {"Add combine, bitmap missing!", "Add combine, wrong bitmapsize!",
                              "Add combinde, wrong depth!"};
constexpr Messages MIX50_MSG = {"50p combine, bitmap missing!", "50p combine, wrong bitmapsize!",
                                "50p combinde, wrong depth!"};
constexpr Messages MIX25_MSG = {"25p combine, bitmap missing!", "25p combine, wrong bitmapsize!",
                                "25p combinde, wrong depth!"};

// The frame-sized combines always walk 20480 words, so besides the width
// each bitmap needs at least 128 rows.
void check_frame(const Bitmap *a, const Bitmap *b, const Bitmap *c, const Messages &m) {
    // mix_need runs for all three bitmaps with the same missing text before any width or depth is
    // read.
    mix_need(a, m.missing);
    mix_need(b, m.missing);
    mix_need(c, m.missing);
    // The widths are compared in a chain, so A at exactly 160 forces B and C to 160 as well.
    // Heights only need 128 or more, because rows past 128 are never touched.
    if (a->width != FRAME_W || b->width != a->width || c->width != b->width ||
        a->height < FRAME_H || b->height < FRAME_H || c->height < FRAME_H)
        m_fatalerror(m.size);
    // The chained comparison makes all three bitmaps depth 18.
    if (a->depth != 18 || b->depth != a->depth || c->depth != b->depth) m_fatalerror(m.depth);
}

// The word arithmetic of each combine is in px_kernels; the destination may be A or B itself.
void combine(const Bitmap *a, const Bitmap *b, Bitmap *c, size_t n, PxCombine op) {
    // Pixels are taken as packed 32-bit words; n counts words, not bytes.
    px_combine(op, (const uint32_t *)a->pixels, (const uint32_t *)b->pixels, (uint32_t *)c->pixels,
               n);
}

} // namespace

// The five fixed combines differ only in their kernel op and, for mix50, in their error texts.
// Each one checks its bitmaps before anything is written.
void fx_addclamp_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, ADD_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_ADD_CLAMP);
}

void fx_subwrap_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, ADD_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_SUB_WRAP);
}

void fx_addwrap_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, ADD_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_ADD_WRAP);
}

void fx_subclamp_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, ADD_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_SUB_CLAMP);
}

void fx_mix50_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    check_frame(a, b, c, MIX50_MSG);
    combine(a, b, c, FRAME_PIXELS, PX_MIX50);
}

// Any size with equal widths; A's width x height pixels are walked, so B and
// the destination need at least A's rows.
void fx_mix25_render(void *, Bitmap *a, Bitmap *b, Bitmap *c, int32_t, int32_t) {
    mix_need(a, MIX25_MSG.missing);
    mix_need(b, MIX25_MSG.missing);
    mix_need(c, MIX25_MSG.missing);
    // Only the widths are tied here; heights are checked through the pixel counts below.
    if (b->width != a->width) m_fatalerror(MIX25_MSG.size);
    if (c->width != b->width) m_fatalerror(MIX25_MSG.size);
    if (a->depth != 18 || b->depth != a->depth || c->depth != b->depth)
        m_fatalerror(MIX25_MSG.depth);
    // The product is taken in 64 bits so that width times height cannot overflow; 320 x 200 gives
    // 64000 words.
    int64_t n = (int64_t)a->width * a->height;
    // An empty or negative area draws nothing and skips the count checks.
    if (n <= 0) return;
    // Each bitmap must hold at least A's area in pixels, so B and C may be taller than A but not
    // shorter.
    if (mix_pixels(a) < n || mix_pixels(b) < n || mix_pixels(c) < n) m_fatalerror(MIX25_MSG.size);
    combine(a, b, c, (size_t)n, PX_MIX25);
}

namespace {

// The frame-sized combines take three 160-pixel-wide direct-colour bitmaps.
constexpr FxBitmapUse frame_use(const char *role, const Messages &m) {
    // The width must be exactly 160 and the height at least 128. The size and depth texts are the
    // same ones check_frame raises.
    return {role,    true,   FX_DEPTH18, {FX_SIDE_EXACT, FRAME_W}, {FX_SIDE_AT_LEAST, FRAME_H},
            nullptr, m.size, m.depth};
}

// Only addclamp passes a timing row and a label; the others keep 0 and null.
constexpr FxEntry combine_entry(const char *name, fx_render_fn render, const Messages &m,
                                const char *summary, int timing_row = 0,
                                const char *timing_label = nullptr) {
    // All three slots use frame_use, so the described bitmap rules match what check_frame
    // enforces.
    return {.name = name,
            .init = fx_no_state_init,
            .render = render,
            .done = fx_nothing_done,
            .params = nullptr,
            .state_size = 0,
            .palette = 0,
            .timing_row = timing_row,
            .timing_label = timing_label,
            .bitmaps = {frame_use("the first picture, usually the frame buffer", m),
                        frame_use("the second picture", m),
                        frame_use("the target; may be A or B itself", m)},
            .summary = summary,
            .target = "overwrites the first 160 x 128 pixels of C",
            .notes = nullptr,
            .covers = FX_NEEDS_C,
            .frame = {FX_FRAME_PURE, FX_A_PIXELS | FX_B_PIXELS, FX_C_PIXELS, FX_C_PIXELS,
                      FX_COVERS_FRAME}};
}

} // namespace

extern constinit const FxEntry fx_addclamp =
    combine_entry("addclamp", fx_addclamp_render, ADD_MSG,
                  "C = A + B per channel, saturating at 63.", 3, "Adding with clamping");
// subwrap and addwrap work on whole words, so a channel's carry or borrow spills into its
// neighbour, as their summaries say.
extern constinit const FxEntry fx_subwrap = combine_entry(
    "subwrap", fx_subwrap_render, ADD_MSG,
    "C = A - B on whole pixel words: a channel below 0 wraps and borrows from the next.");
extern constinit const FxEntry fx_addwrap =
    combine_entry("addwrap", fx_addwrap_render, ADD_MSG,
                  "C = A + B on whole pixel words, each channel kept to its low 6 bits (wraps).");
extern constinit const FxEntry fx_subclamp = combine_entry(
    "subclamp", fx_subclamp_render, ADD_MSG, "C = A - B per channel, a channel below 0 gives 0.");
extern constinit const FxEntry fx_mix50 =
    combine_entry("mix50", fx_mix50_render, MIX50_MSG, "C = the average of A and B per channel.");

// mix25 takes any size with equal widths.
static constexpr FxBitmapUse mix25_use(const char *role, FxSide height, const char *note) {
    // The width must equal A's; the caller chooses the height rule for each slot.
    return {role,   true, FX_DEPTH18,     {FX_SIDE_LIKE_A, 0},
            height, note, MIX25_MSG.size, MIX25_MSG.depth};
}
// A's height is free, while B and C need at least A's rows. This matches the pixel-count check in
// fx_mix25_render.
extern constinit const FxEntry fx_mix25 = {
    .name = "mix25",
    .init = fx_no_state_init,
    .render = fx_mix25_render,
    .done = fx_nothing_done,
    .params = nullptr,
    .state_size = 0,
    .palette = 0,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {mix25_use("the picture weighted 3/4", {FX_SIDE_ANY, 0}, nullptr),
                mix25_use("the picture weighted 1/4", {FX_SIDE_AT_LEAST_A, 0}, nullptr),
                mix25_use("the target; may be A or B itself", {FX_SIDE_AT_LEAST_A, 0}, nullptr)},
    .summary = "C = 3/4 A + 1/4 B per channel.",
    .target = "overwrites A's width x height pixels of C",
    .notes = nullptr,
    .covers = FX_NEEDS_C,
    .frame = {FX_FRAME_PURE, FX_A_PIXELS | FX_B_PIXELS, FX_C_PIXELS, FX_C_PIXELS, FX_COVERS_A_AREA},
};
