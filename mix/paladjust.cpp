// paladjust.cpp: fades a palette picture by rewriting its palette as the
// loaded palette times a brightness that moves linearly over the record.
// The pixels are never touched; every later draw of the picture shows it at
// the new brightness.
#include "mix/guard.h"
#include "mix/mix.h"
#include "core/params.h"
#include "platform/q_num.h"

void *fx_paladjust_init(void *params, Bitmap *, Bitmap *, int32_t) {
    return params;
}
void fx_paladjust_done(void *) {}

void fx_paladjust_render(void *handle, Bitmap *a, Bitmap *, Bitmap *, int32_t elapsed_us,
                         int32_t duration_us) {
    const PalAdjustParams *p = (const PalAdjustParams *)handle;
    mix_need(a, "paladjust: bitmap missing");
    if (a->depth != 8) m_fatalerror("paladjust: you may only use this with clut pics");
    float progress = (float)elapsed_us / (float)duration_us;
    if (progress < 0.0f) progress = 0.0f;
    if (progress > 1.0f) progress = 1.0f;
    float level = (p->level_end - p->level_start) * progress + p->level_start;
    // 8.8 fixed point, kept to 16 bits: 256 reproduces the loaded palette.
    uint32_t factor = (uint16_t)q_truncu((double)level * 256.0);
    const uint8_t *master = a->master_palette;
    uint8_t *pal = a->palette;
    for (int i = 0; i < 1024; i++) pal[i] = (uint8_t)((factor * master[i]) >> 8);
}
