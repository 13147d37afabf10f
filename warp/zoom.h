// zoom.h: the single-picture zoom, one tiled 128 x 128 depth-8 picture at a
// zoom that moves linearly over the record.
//
// Entry fx_zoom, operations fx_zoom_init/render/done (warp/warp.h). The destination is of depth 18
// (through the palette) or 8 (the palette is copied along) and at most 256 pixels wide.
#pragma once
#include "warp/warp.h"

struct ZoomParams {
    float zoom_start, zoom_end;
};

// The handle: init's private copy of the parameter block.
struct ZoomState {
    float zoom_start, zoom_end;
};
