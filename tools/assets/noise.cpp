// noise.cpp: xorshift-style generator, integer hashing and tileable noises.
#include "noise.h"

#include <cmath>

// Three shift-xor steps scramble the 64-bit state. The output is the top 32 bits of the state
// times a constant, and the state itself is never multiplied.
uint32_t Rng::next() {
    // xorshift64*
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return (uint32_t)((s * 0x2545F4914F6CDD1Dull) >> 32);
}

float Rng::unit() {
    // Keeps the top 24 bits, which a float holds exactly, so the result is a multiple of 2^-24
    // strictly below 1. Converting all 32 bits could round up to 1.0.
    return (float)(next() >> 8) * (1.0f / 16777216.0f);
}
int Rng::below(int n) {
    // Maps the 32-bit value onto 0..n-1 by multiply and shift instead of a modulo. For example, n
    // = 10 and next() = 2^31 gives 5.
    return (int)((uint64_t)next() * (uint32_t)n >> 32);
}
float Rng::range(float a, float b) {
    return a + (b - a) * unit();
}

uint32_t hash3(int x, int y, uint32_t seed) {
    // Each coordinate and the seed get their own multiplier before being xored. The shift-xor and
    // multiply rounds below then spread every input bit, so neighbouring cells get unrelated
    // hashes.
    uint32_t h = (uint32_t)x * 0x8DA6B343u ^ (uint32_t)y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

static int wrap(int v, int p) {
    // C++ % keeps the sign of v, so the second + p folds negatives into range: wrap(-1, 8) is 7.
    return ((v % p) + p) % p;
}
static float lattice(int x, int y, int p, uint32_t seed) {
    // The corner coordinates are wrapped before hashing, so the lattice value repeats every p
    // cells. The value is in [0, 1).
    return (float)(hash3(wrap(x, p), wrap(y, p), seed) >> 8) * (1.0f / 16777216.0f);
}

float tile_noise(float x, float y, int period, uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = (int)fx, iy = (int)fy;
    float tx = x - fx, ty = y - fy;
    // Smoothstep (3t² - 2t³) gives zero slope at the cell edges, so the noise has no creases along
    // lattice lines.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = lattice(ix, iy, period, seed), b = lattice(ix + 1, iy, period, seed);
    float c = lattice(ix, iy + 1, period, seed), d = lattice(ix + 1, iy + 1, period, seed);
    // Bilinear blend of the four corners: first along x on both rows, then between the rows along
    // y.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float tile_fbm(float x, float y, int period, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; o++) {
        // Each octave gets its own seed so the octaves are uncorrelated. The period doubles with
        // the coordinates, so every octave tiles over the same extent: period 8 with three octaves
        // uses 8, 16 and 32 cells.
        sum += amp * tile_noise(x, y, period, seed + (uint32_t)o * 101u);
        norm += amp;
        x *= 2;
        y *= 2;
        period *= 2;
        amp *= 0.5f;
    }
    // norm is the sum of the amplitudes used, so the weighted sum stays within 0..1.
    return sum / norm;
}

Cell tile_cells(float x, float y, int period, uint32_t seed) {
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    // 1e9 means no point found yet, so the first candidate always becomes f1.
    Cell c{1e9f, 1e9f, 0};
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int cx = ix + dx, cy = iy + dy;
            // Only the hash uses wrapped coordinates. The point stays at the unwrapped cx, cy, so
            // distances are measured around x, y in the plane.
            uint32_t h = hash3(wrap(cx, period), wrap(cy, period), seed);
            // points kept off the cell borders so the 3 x 3 search finds both nearest
            float px = cx + 0.15f + 0.7f * (float)(h & 1023) / 1024.0f;
            float py = cy + 0.15f + 0.7f * (float)(h >> 10 & 1023) / 1024.0f;
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            // A nearer point pushes the old nearest down to f2. id always belongs to the point at
            // f1.
            if (d < c.f1) {
                c.f2 = c.f1;
                c.f1 = d;
                c.id = h;
            } else if (d < c.f2) {
                c.f2 = d;
            }
        }
    return c;
}
