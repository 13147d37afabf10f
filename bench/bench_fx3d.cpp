// Benchmarks of the 3D plane frame, the particle swarm and rain.
#include "fx3d/swarm.h"
#include "fx3d/fx3d.h"
#include "fx3d/plane3d.h"
#include "fx3d/t3d.h"

#include <benchmark/benchmark.h>

// One frame mid-flight: water work plus both faces into a 160 x 128 target.
static void BM_Plane3dFrame(benchmark::State &state) {
    Bitmap *water = m_allocbitmap(256, 256, 8), *target = m_allocbitmap(160, 128, 8);
    // Fills the water map with values 1..64 in runs of 16 pixels. For example, i = 20 gives ((20
    // >> 4) & 63) + 1 = 2.
    for (int i = 0; i < 65536; i++) water->pixels[i] = (uint8_t)(1 + ((i >> 4) & 63));
    Plane3dParams key = {1745.406f, 2262.1084f, -3589.0613f, -408, 360, -324};
    // A global assigned before fx_plane3d_init, so init runs with it in place alongside key;
    // plane3d_reset is called after the loop.
    plane3d_last_key = {{2348.4092f, 2838.0125f, -4381.034f}, -280, 360, -324};
    void *h = fx_plane3d_init(&key, water, nullptr, 2000000);
    int32_t t = 0;
    for (auto _ : state) {
        fx_plane3d_render(h, water, nullptr, target, t, 2000000);
        // Moves 20000 a frame and wraps at the 2000000 duration, so 100 distinct times repeat in a
        // cycle.
        t = (t + 20000) % 2000000;
        benchmark::DoNotOptimize(target->pixels[0]);
    }
    fx_plane3d_done(h);
    plane3d_reset();
    m_freebitmap(water);
    m_freebitmap(target);
}
BENCHMARK(BM_Plane3dFrame);

static void BM_Swarm1536(benchmark::State &state) {
    Bitmap *target = m_allocbitmap(160, 128, 18);
    SwarmParams p = {64.0f, 32.0f, 0.5f, 0.3f, 0.999f, 0.8f, 1536};
    void *h = fx_swarm_init(&p, nullptr, nullptr, 25000000);
    int32_t t = 0;
    for (auto _ : state) {
        fx_swarm_render(h, nullptr, nullptr, target, t, 25000000);
        t = (t + 20000) % 25000000;
        benchmark::DoNotOptimize(target->pixels[0]);
    }
    m_freebitmap(target);
}
BENCHMARK(BM_Swarm1536);

static void BM_Rain(benchmark::State &state) {
    Bitmap *map = m_allocbitmap(160, 128, 8), *dest = m_allocbitmap(160, 128, 18);
    // The same 0..63 value goes into the three upper bytes of each palette word and the low byte
    // stays 0. For example, i = 5 gives 0x05050500.
    for (int i = 0; i < 256; i++) ((uint32_t *)map->palette)[i] = (uint32_t)(i & 63) * 0x01010100u;
    void *h = fx_rain_init(nullptr, map, nullptr, 0);
    for (auto _ : state) {
        fx_rain_render(h, map, nullptr, dest, 0, 0);
        benchmark::DoNotOptimize(dest->pixels[0]);
    }
    m_freebitmap(map);
    m_freebitmap(dest);
}
BENCHMARK(BM_Rain);
