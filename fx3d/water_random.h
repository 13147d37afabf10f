// water_random.h: the random generator and the wandering spots that the 3D
// plane's water and the rain share.
//
//   water_random_reset();                  // at show start: the fixed seeds
//   int32_t s = lfsr16_step(water_random.rand_state);
//
// Both effects draw from one 16-bit shift register, so the order in which
// their records run shapes the frames. The state is one plain struct: a copy
// of water_random is a snapshot of it.
#pragma once
#include <cstdint>

struct BeamState {
    int32_t countdown; // frames until a new velocity is picked
    int32_t x;         // column part of the position
    int32_t y_offset;  // row part, in bytes (row x map width)
    int32_t dx;        // -8 .. 7 a frame
    int32_t dy_offset; // (-8 .. 7) x map width a frame
};

struct WaterRandom {
    int32_t rand_state; // the shared generator; starts at 47
    BeamState beams[8]; // the eight wandering spots (squares in the rain)
    int32_t noise_pos;  // water sparkle position; starts at 7
    int32_t noise_val;  // water sparkle value; starts at 76
    int32_t rain_pos;   // rain drop position; starts at 6
    int32_t rain_val;   // rain drop value; starts at 47
};

extern WaterRandom water_random;

// Puts every state back to its seed and the spots to zero.
void water_random_reset();

// One step of the 16-bit shift register (taps 16, 14, 13, 11; period 65,535).
static inline int32_t lfsr16_step(int32_t s) {
    uint32_t u = (uint32_t)s;
    uint32_t fb = ((u >> 15) ^ (u >> 13) ^ (u >> 12) ^ (u >> 10)) & 1u;
    return (int32_t)(((u << 1) | fb) & 0xFFFFu);
}
