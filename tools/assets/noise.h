// noise.h: deterministic random numbers and tileable noise for the generator.
//
//   Rng r(42);  float f = r.unit();  int k = r.below(10);
//   float n = tile_fbm(x, y, 8, 4, seed);   // repeats every 8 lattice cells
//
// Everything is seeded explicitly, so the same call gives the same value on every run.
#pragma once
#include <cstdint>

struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint32_t next();
    float unit();     // 0 <= f < 1
    int below(int n); // 0 <= k < n
    float range(float a, float b);
};

uint32_t hash3(int x, int y, uint32_t seed);

// Value noise on a lattice that repeats every `period` cells in both directions;
// x, y in lattice units. Result 0..1.
float tile_noise(float x, float y, int period, uint32_t seed);
// Sum of `octaves` tileable noises, each of twice the lattice density; result 0..1.
float tile_fbm(float x, float y, int period, int octaves, uint32_t seed);

// Tileable cellular noise: one random point per cell of a `period` x `period`
// lattice; f1 and f2 are the nearest and second-nearest distances (lattice units),
// id the hash of the nearest cell.
struct Cell {
    float f1, f2;
    uint32_t id;
};
Cell tile_cells(float x, float y, int period, uint32_t seed);
