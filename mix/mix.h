// mix.h: the compositing and palette effects.
//
// Each effect follows core/stage.h: init(params, a, b, duration_us) -> handle,
// render(handle, a, b, c, elapsed_us, duration_us), done(handle).
//
// Built-in show (init, render, done):
//   addclamp   c = a + b, channels saturating at 63 (a, b, c: 160 x 128, depth 18)
//   subwrap    c = a - b on whole words, channels wrap and borrow (same bitmaps)
//   blur       c = 2 x 2 box blur of a (depth 18); may work in place
//   fademask   c = a blended towards b by a moving mask (FadeMaskParams);
//              needs Init_Tabs' scale_table, which render builds if missing
//   paladjust  a.palette = a.master_palette x a level (PalAdjustParams, depth 8)
//   xscroll    weighted mix of equal-sized depth-8 a and b added onto c (CopyParams)
//   copyadd    rectangle of a added onto c (CopyParams words 0..11)
//   copycon    rectangle of a copied into c (CopyParams words 0..11)
//   copytrans  rectangle of depth-8 a added onto c at a weight (CopyParams)
//   clear      init zeroes a; render and done do nothing
// Library renders (pair them with fx_token_init and fx_nop_done; shademask
// takes a FadeMaskParams block as its handle, e.g. through fx_params_init):
//   addwrap, subclamp, mix25, mix50, shademask, edgedet, stripeblur
//
// A bitmap that does not fit ends the program through m_fatalerror with the
// effect's own message; nothing is drawn before the checks pass.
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
