// zoom.h: the single-picture zoom, one tiled 128 x 128 depth-8 picture at a
// zoom that moves linearly over the record.
//
// Operations fx_zoom_init/render/done (warp/warp.h); init takes a ZoomParams
// block (core/params.h). The destination is of depth 18 (through the palette)
// or 8 (the palette is copied along) and at most 256 pixels wide.
#pragma once
#include "warp/warp.h"

// The handle: init's private copy of the parameter block.
struct ZoomState {
    float zoom_start, zoom_end;
};
