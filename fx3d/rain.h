// rain.h: random states of the rain effect (fx_rain_* in fx3d/fx3d.h).
//
// Rain keeps bitmap A (depth 8, the size of the depth-18 target C) as an
// intensity map: each frame 100 random drops and eight wandering 4 x 4
// squares of 255 go in, one in-place 2 x 2 smoothing pass drifts it up by
// half a row, and its palette colours are added onto C with saturation. The
// squares and the random generator are the 3D plane's (fx3d/water_random.h),
// as are the drop states rain_pos and rain_val; here a square's row offsets
// count in units of the map width. Entry fx_rain (fx3d/fx3d.h).
#pragma once
#include "water_random.h"
