// rotozoom.h: the rotozoomer, a tiled 128 x 128 picture rotated and zoomed
// about its centre, angle and zoom each swinging along a cosine.
//
// Entry fx_rotozoom, operations fx_rotozoom_init/render/done (warp/warp.h).
// Source and destination pairs: depth 8
// into 18 (through the palette), 18 into 18, 8 into 8 (the palette is copied
// along). The destination is at most 160 x 160.
#pragma once
#include "warp/warp.h"

#include <cstdint>

constexpr int ROTOZOOM_MAX = 160;

struct RotozoomParams {
    float zoom_mid, zoom_swing, zoom_cycles, angle_mid, angle_swing, angle_cycles;
};

// The handle: init's private copy of the parameter block.
struct RotozoomState {
    float zoom_mid, zoom_swing, zoom_cycles, angle_mid, angle_swing, angle_cycles;
};

// The column and row tables of one frame for a width x height destination,
// each entry a packed picture position (v << 7) + u. Fills the first
// min(width, 160) and min(height, 160) entries.
void rotozoom_tables(const RotozoomState *st, int32_t elapsed_us, int32_t duration_us,
                     int32_t width, int32_t height, int32_t *cols, int32_t *rows);
