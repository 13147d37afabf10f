// fx3d.h: the 3D plane, the particle swarm and rain.
//
// Each follows platform/fx_entry.h. Their state and building blocks: t3d.h
// (tables, matrices, objects), tface.h (the rasteriser), plane3d.h (camera,
// water map), water_random.h (random generator and wandering spots, shared
// by the water and the rain), swarm.h, rain.h.
#pragma once
#include "platform/fx_entry.h"

QV_FX_DECL(plane3d)
QV_FX_DECL(swarm)
void *fx_rain_init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
QV_FX_RENDER_DECL(rain)
