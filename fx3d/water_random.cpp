// water_random.cpp: the shared random states of the water and the rain.
#include "water_random.h"

static constexpr WaterRandom SEEDS = {47, {}, 7, 76, 6, 47};

WaterRandom water_random = SEEDS;

void water_random_reset() {
    water_random = SEEDS;
}
