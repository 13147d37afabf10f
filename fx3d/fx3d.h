// fx3d.h: the 3D plane, the particle swarm and rain.
//
// Each follows core/stage.h. Their state and building blocks: t3d.h (tables,
// matrices, objects), tface.h (the rasteriser), plane3d.h (camera, water map,
// random generator and wandering spots, shared with rain), swarm.h, rain.h.
#pragma once
#include "warp/warp.h"

QV_FX_DECL(plane3d)
QV_FX_DECL(swarm)
QV_FX_DECL(rain)
