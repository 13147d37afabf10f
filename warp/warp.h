// warp.h: the picture-warping effects.
//
// Background zoom, rotozoomer, twirl, wave distortion and ripple zoom (all in
// the built-in show), and the library's plain crossfade, single-picture zoom
// and plain copy. Each follows the effect contract of core/stage.h.
#pragma once
#include "platform/m_mem.h"

#include <cstdint>

#define QV_FX_DECL(name)                                                                           \
    void *fx_##name##_init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);               \
    void fx_##name##_render(void *handle, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,     \
                            int32_t duration_us);                                                  \
    void fx_##name##_done(void *handle);
#define QV_FX_RENDER_DECL(name)                                                                    \
    void fx_##name##_render(void *handle, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,     \
                            int32_t duration_us);

QV_FX_DECL(bgzoom)
QV_FX_DECL(rotozoom)
QV_FX_DECL(twirl)
QV_FX_DECL(wave)
QV_FX_DECL(ripple)
QV_FX_DECL(zoom)
QV_FX_RENDER_DECL(xfade)
QV_FX_RENDER_DECL(dummy)
