// art_tiles.h: seamless 128 x 128 background tiles in colour families, and the
// tiled shaded spheres ("balls").
#pragma once
#include "assets.h"

// Colour families, one per part of the show.
enum Family {
    FAM_AMBER,   // credits
    FAM_MAGENTA, // the long scroller and the first rotozoomer
    FAM_CYAN,    // the particle swarm
    FAM_GREEN,   // the ripples and balls
    FAM_NIGHT,   // the ends of the flight and the finale's night colours
    FAM_SKY,     // the flight over water
    FAM_FIRE,    // the finale
    FAM_STEEL,   // pictures the built-in show does not load
    FAM_COUNT
};

constexpr int TILE_STYLES = 14;

// A seamless background: `style` 0..TILE_STYLES-1 picks the pattern.
Picture tile_background(int style, Family family, uint32_t seed);
// Seamless tiles of shaded spheres, `variant` 0..3.
Picture tile_balls(int variant);
