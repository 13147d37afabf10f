// copy.h: the rectangle placement and the mix weight shared by the copy
// family (crossfade scrollers, Copyadd, CopyCon, Copytrans).
//
//   float progress = (float)elapsed_us / (float)duration_us;   // not clamped
//   CopyRect r = copy_rect(p, a->width, a->height, c->width, c->height, progress);
//   if (r.cols < 0 || r.rows < 0) return;   // nothing to draw, no depth checks
//   // r.cols == 0 or r.rows == 0: nothing to draw, but depths are still checked
//   for row, col < r.rows, r.cols: source (r.sx0 + col, r.sy0 + row)
//                                  -> destination (r.dx0 + col, r.dy0 + row)
//   float w = mix_weight(p, elapsed_us, progress);   // 0..1 (NaN stays NaN)
//
// Whenever cols and rows are both 0 or more, every pixel the rectangle names
// lies inside both bitmaps, whatever the parameter values.
#pragma once
#include "platform/fx_entry.h"

#include <cstdint>

// Rectangles, moves and mix weight of the copy family. Corners are inclusive.
struct CopyParams {
    int32_t src_x0, src_y0, src_x1, src_y1;
    int32_t dst_x0, dst_y0, dst_x1, dst_y1;
    float src_move_x, src_move_y, dst_move_x, dst_move_y;
    float mix_base, mix_slope, wave1_amp, wave1_freq, wave2_amp, wave2_freq;
};

struct CopyRect {
    int32_t sx0, sy0; // source origin
    int32_t dx0, dy0; // destination origin
    int32_t cols, rows;
};

// Moves both rectangles by progress x their move distances, cuts off the
// parts left of or above either bitmap (moving the other rectangle's start
// alike), then clips the ends to both bitmaps and counts columns and rows.
CopyRect copy_rect(const CopyParams *p, int32_t src_w, int32_t src_h, int32_t dst_w, int32_t dst_h,
                   float progress);

// mix_base + progress x mix_slope plus two sine waves of the elapsed time
// (frequencies in cycles per second), clamped to 0..1.
float mix_weight(const CopyParams *p, int32_t elapsed_us, float progress);
