// mix.h: the compositing and palette effects.
//
// Each effect follows platform/fx_entry.h; its entry (fx_addclamp, ...) holds
// its operations and its contract. The renders are declared here for tests.
//
// Built-in show:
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
//   clear      init zeroes a; nothing happens per frame
// Library effects:
//   addwrap, subclamp, mix25, mix50, shademask, edgedet, stripeblur
//
// A bitmap that does not fit ends the program through m_fatalerror with the
// effect's own message; nothing is drawn before the checks pass.
#pragma once
#include "platform/fx_entry.h"

QV_FX_RENDER_DECL(addclamp)
QV_FX_RENDER_DECL(subwrap)
QV_FX_RENDER_DECL(blur)
QV_FX_RENDER_DECL(fademask)
QV_FX_RENDER_DECL(paladjust)
QV_FX_RENDER_DECL(xscroll)
QV_FX_RENDER_DECL(copyadd)
QV_FX_RENDER_DECL(copycon)
QV_FX_RENDER_DECL(copytrans)
void *fx_clear_init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
QV_FX_RENDER_DECL(addwrap)
QV_FX_RENDER_DECL(subclamp)
QV_FX_RENDER_DECL(mix25)
QV_FX_RENDER_DECL(mix50)
QV_FX_RENDER_DECL(shademask)
QV_FX_RENDER_DECL(edgedet)
QV_FX_RENDER_DECL(stripeblur)
