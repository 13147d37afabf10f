// rain.h: random states of the rain effect (fx_rain_* in fx3d/fx3d.h).
//
// Rain keeps bitmap A (depth 8, the size of the depth-18 target C) as an
// intensity map: each frame 100 random drops and eight wandering 4 x 4
// squares of 255 go in, one in-place 2 x 2 smoothing pass drifts it up by
// half a row, and its palette colours are added onto C with saturation. The
// squares and rand_state are the 3D plane's (fx3d/plane3d.h); here a square's
// row offsets count in units of the map width.
#pragma once
#include <cstdint>

extern int32_t rain_pos; // drop position state; starts at 6
extern int32_t rain_val; // drop value state; starts at 47
