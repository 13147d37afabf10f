// fx3d.h: the 3D plane, the particle swarm and rain.
//
// Rain shares the 3D plane's random generator and wandering spots.
// Each follows core/stage.h.
#pragma once
#include "warp/warp.h"

QV_FX_DECL(plane3d)
QV_FX_DECL(swarm)
QV_FX_DECL(rain)
