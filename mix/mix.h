// mix.h: the compositing and palette effects.
//
// Adding with clamping and subtracting with wrap, simple blur, fade mask,
// palette adjust, crossfade scrollers, Copyadd, CopyCon, Copytrans, Clear
// (all in the built-in show), and the library's combine variants, shade
// mask, edge detection and stripe blur. Each follows core/stage.h.
#pragma once
#include "warp/warp.h"

QV_FX_DECL(addclamp)
QV_FX_DECL(subwrap)
QV_FX_DECL(blur)
QV_FX_DECL(fademask)
QV_FX_DECL(paladjust)
QV_FX_DECL(xscroll)
QV_FX_DECL(copyadd)
QV_FX_DECL(copycon)
QV_FX_DECL(copytrans)
QV_FX_DECL(clear)
QV_FX_RENDER_DECL(addwrap)
QV_FX_RENDER_DECL(subclamp)
QV_FX_RENDER_DECL(mix25)
QV_FX_RENDER_DECL(mix50)
QV_FX_RENDER_DECL(shademask)
QV_FX_RENDER_DECL(edgedet)
QV_FX_RENDER_DECL(stripeblur)
