// paladjust.cpp: fades a palette picture by rewriting its palette as the
// loaded palette times a brightness that moves linearly over the record.
// The pixels are never touched; every later draw of the picture shows it at
// the new brightness.
#include "mix/guard.h"
#include "mix/mix.h"
#include "mix/paladjust.h"
#include "platform/q_num.h"

// Turns the time into a brightness and rebuilds A's palette from its master palette; A's pixels
// and the other two bitmaps are left alone. Each frame starts again from master_palette, not from
// the current palette, so running it every frame never compounds the scaling and the result
// depends only on elapsed_us.
void fx_paladjust_render(void *handle, Bitmap *a, Bitmap *, Bitmap *, int32_t elapsed_us,
                         int32_t duration_us) {
    const PalAdjustParams *p = (const PalAdjustParams *)handle;
    mix_need(a, "paladjust: bitmap missing");
    if (a->depth != 8) m_fatalerror("paladjust: you may only use this with clut pics");
    // Clamping holds the level at level_start before the record starts and at level_end once
    // elapsed_us reaches duration_us: 3 s into a 2 s record gives progress 1.
    float progress = (float)elapsed_us / (float)duration_us;
    if (progress < 0.0f) progress = 0.0f;
    if (progress > 1.0f) progress = 1.0f;
    // The level moves in a straight line from start to end: with start 0, end 1 and progress 0.25
    // it is 0.25, which gives a factor of 64 below.
    float level = (p->level_end - p->level_start) * progress + p->level_start;
    // 8.8 fixed point, kept to 16 bits: 256 reproduces the loaded palette.
    uint32_t factor = (uint16_t)q_truncu((double)level * 256.0);
    const uint8_t *master = a->master_palette;
    uint8_t *pal = a->palette;
    // All 1024 bytes are scaled alike. With factor 128, a master byte of 200 becomes 25600 >> 8 =
    // 100, and factor 256 gives the byte back unchanged.
    for (int i = 0; i < 1024; i++) pal[i] = (uint8_t)((factor * master[i]) >> 8);
}

// The defaults 0 and 1 fade the picture in from black over the record; swapping them fades it out.
static const FxField paladjust_fields[] = {
    FX_FLOAT(PalAdjustParams, level_start, 0, "brightness at the start (0 black, 1 as loaded)",
             "0..1 level", "0..1", FX_FROM_START),
    FX_FLOAT(PalAdjustParams, level_end, 1, "brightness at the end", "0..1 level", "0..1",
             FX_TO_END),
};
static const FxParamType paladjust_type = FX_PARAM_TYPE(PalAdjustParams, paladjust_fields);

extern constinit const FxEntry fx_paladjust = {
    .name = "paladjust",
    .init = fx_params_init,
    .render = fx_paladjust_render,
    .done = fx_nothing_done,
    .params = &paladjust_type,
    .state_size = 0,
    .palette = 0,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {{"the palette picture to fade", true, FX_DEPTH8, FX_ANY_SIZE, nullptr, nullptr,
                 "paladjust: you may only use this with clut pics"},
                FX_UNUSED,
                FX_UNUSED},
    .summary = "Fades a palette picture in or out: its palette becomes the loaded palette times a "
               "level moving linearly over the record.",
    .target = "draws nothing; rewrites A's palette, never its pixels",
    .notes = "Later layers see the new palette in the same frame, earlier layers one frame later. "
             "The palette keeps the last level after the record ends. A work slot has no loaded "
             "palette to scale (it starts black), so fading one shows nothing.",
    .writes = FX_NEEDS_A,
    .loaded_palette = FX_NEEDS_A,
    .frame = {FX_FRAME_PURE, 0, FX_A_PALETTE, FX_A_PALETTE},
};
