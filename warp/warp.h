// warp.h: the picture-warping effects.
//
// Background zoom, rotozoomer, twirl, wave distortion and ripple zoom (all in
// the built-in show), and the library's plain crossfade, single-picture zoom
// and plain copy. Each follows the effect contract of platform/fx_entry.h;
// their entries (fx_bgzoom, ...) are listed in engine/fx_registry.cpp.
#pragma once
#include "platform/fx_entry.h"

#include <cstdint>

QV_FX_DECL(bgzoom)
QV_FX_DECL(rotozoom)
QV_FX_RENDER_DECL(twirl)
QV_FX_RENDER_DECL(wave)
QV_FX_RENDER_DECL(ripple)
QV_FX_DECL(zoom)
QV_FX_RENDER_DECL(xfade)
QV_FX_RENDER_DECL(dummy)
