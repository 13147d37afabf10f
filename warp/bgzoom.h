// bgzoom.h: the background zoom, which fills the frame buffer behind everything.
//
// Each record crossfades from picture A to picture B (both 128 x 128, depth 8,
// palette components 0..63), each tiled endlessly at its own zoom about a
// slowly circling centre, scaled by a brightness; C is a depth-18 bitmap at
// most 256 pixels wide. Entry fx_bgzoom, operations fx_bgzoom_init/render/done
// (warp/warp.h).
#pragma once
#include "warp/warp.h"

struct BgZoomParams {
    float zoom_a_start, zoom_a_end, zoom_b_start, zoom_b_end, wobble, bright_start, bright_end;
};

// The handle: init's private copy of the parameter block (note the order).
struct BgZoomState {
    float zoom_a_start, zoom_a_end, zoom_b_start, zoom_b_end, bright_start, bright_end, wobble;
};

// The crossfade folded into two palette tables of ready pixel words: A's
// components less their ramp k x g, B's ramp, each scaled by the brightness
// (1 for the plain crossfade, where the product is exact). Ramps cover every
// byte value, so components above 63 stay inside the table.
void crossfade_palettes(const uint8_t *pal_a, const uint8_t *pal_b, float g, float bright,
                        uint32_t out_a[256], uint32_t out_b[256]);
