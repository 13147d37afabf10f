// swarm.h: particle table of the particle swarm (fx_swarm_* in fx3d/fx3d.h).
//
// Up to 4096 particles are pulled towards an attractor on a Lissajous path
// (SwarmParams), damped, and stamped as glowing 3 x 3 blocks into a depth-18
// target by saturating addition; the target is never cleared. x counts in
// half-pixels, y in pixels. Each record has its own table.
#pragma once
#include <cstdint>

struct SwarmParams {
    float amp_x, amp_y, freq_x, freq_y, damping, falloff;
    int32_t count;
};

struct Particle {
    float x, y;
    float vx, vy;
    int32_t colour; // 0 .. 3
};

constexpr int MAX_PARTICLES = 4096;

// The handle: the record's block and particles, a flat block.
struct SwarmState {
    SwarmParams p;
    Particle particles[MAX_PARTICLES];
};
