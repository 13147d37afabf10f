// art_maps.h: the 256 x 256 pictures warped by the tile-map effects, and the
// water map of the flight.
#pragma once
#include "assets.h"
#include "canvas.h"

#include <map>

constexpr int MAP_DESIGNS = 7;

// A seamless, detailed 256 x 256 picture: `design` 0..MAP_DESIGNS-1 (mandala,
// stained glass, paint swirl, circuit board, scales, nebula, star tiles).
// Variant 0 is the design itself; others recolour and turn it. Each design is
// drawn once per cache, so one cache should serve a whole run.
struct MapCache {
    std::map<int, Canvas> drawn;
};
Picture map_picture(int design, int variant, MapCache &cache);
// The drawing of one design, for filling a cache ahead (on several threads).
Canvas map_design_draw(int design);
// The water map: indices are signed heights, coloured like light on water: the
// band the moving water settles in (about -72..-32) runs from mid blue to
// bright teal, values towards -1 pale cyan, positive ones white glints; 0 and 1
// are the light blue haze of the sky beyond the plane.
Picture map_water();
