// plane3d.h: state of the 3D plane effect (fx_plane3d_* in fx3d/fx3d.h).
//
// The effect flies a camera over a 6000 x 6000 square textured with a water
// map (bitmap A, 256 x 256, depth 8) that it sparkles, stamps with eight
// wandering spots and smooths in place every frame, and draws the square into
// the target (bitmap C). Each record moves the camera from the key the
// previous record ended on (oPos, owx..owz) to the key in its Plane3dParams.
// Rain (fx3d/rain.h) shares the spots and rand_state.
#pragma once
#include "t3d.h"

#include <cstdint>

struct BeamState {
    int32_t countdown; // frames until a new velocity is picked
    int32_t x;         // column part of the position
    int32_t y_offset;  // row part, in bytes (row x map width)
    int32_t dx;        // -8 .. 7 a frame
    int32_t dy_offset; // (-8 .. 7) x map width a frame
};

// One step of the 16-bit shift register (taps 16, 14, 13, 11; period 65,535).
static inline int32_t lfsr16_step(int32_t s) {
    uint32_t u = (uint32_t)s;
    uint32_t fb = ((u >> 15) ^ (u >> 13) ^ (u >> 12) ^ (u >> 10)) & 1u;
    return (int32_t)(((u << 1) | fb) & 0xFFFFu);
}

extern BeamState beams[8];
extern int32_t rand_state; // shared with rain; starts at 47
extern int32_t noise_pos;  // sparkle position state; starts at 7
extern int32_t noise_val;  // sparkle value state; starts at 76

// One in-place smoothing pass over a w x h map of signed bytes, shared with
// rain: row 0 is cleared, each row 1 .. h - 2 becomes the floored quarter-sum
// of itself and the row below shifted by half a pixel (content drifts up by
// half a row), then row h - 1 is cleared. The byte past the map reads as 0.
// Needs h >= 1.
void water_smooth(uint8_t *map, int32_t w, int32_t h);

extern tVector Pos, oPos;
extern int32_t wx, wy, wz, owx, owy, owz;
extern tObject *TestO;
extern int32_t tBpp; // 8 or 24: the depth the target was prepared for
