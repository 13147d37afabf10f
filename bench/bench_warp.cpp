// bench_warp.cpp: one frame of each picture-warping effect into the 160 x 128 frame.
#include "engine/fx_registry.h"
#include "warp/bgzoom.h"
#include "warp/rotozoom.h"
#include "warp/zoom.h"
#include "engine/stage.h"
#include "warp/tilefx.h"
#include "warp/warp.h"

#include <benchmark/benchmark.h>

namespace {

// Owns a bitmap of the given size and depth filled from a linear congruential sequence seeded by
// those three numbers, so each case draws the same picture on every run; the destructor frees it.
struct Pic {
    Bitmap *b;
    Pic(int w, int h, int depth) : b(m_allocbitmap(w, h, depth)) {
        uint32_t s = (uint32_t)(w * 31 + h * 7 + depth);
        // Depth 18 takes four bytes a pixel, each kept in 0..63; any other depth takes one byte a
        // pixel. For example, 160 x 128 at depth 18 is 81920 bytes.
        const int bytes = w * h * (depth == 18 ? 4 : 1);
        for (int i = 0; i < bytes; i++) {
            s = s * 1664525u + 1013904223u;
            b->pixels[i] = (uint8_t)(depth == 18 ? (s >> 24) & 63 : s >> 24);
        }
        // Only bitmaps not of depth 18 get a palette. Its 1024 bytes are 0 where i is a multiple
        // of 4, else (i * 13) & 63; for example, i = 5 gives 65 & 63 = 1.
        if (depth != 18)
            for (int i = 0; i < 1024; i++) b->palette[i] = (uint8_t)(i & 3 ? (i * 13) & 63 : 0);
    }
    ~Pic() { m_freebitmap(b); }
    // Lets a Pic be passed straight to run and to the effect functions, which take Bitmap
    // pointers.
    operator Bitmap *() const { return b; }
};

// Elapsed time moves on a little every frame, as in the show.
int32_t frame_time(int64_t n) {
    // Time moves in steps of 16667 µs and wraps at the 5 s duration given to init and render:
    // frame 300 gives 5000100 % 5000000 = 100.
    return (int32_t)((n * 16667) % 5000000);
}

void run(benchmark::State &state, fx_init_fn init, fx_render_fn render, fx_done_fn done,
         void *params, Bitmap *a, Bitmap *b, Bitmap *c) {
    // An effect without init gets the non-null handle 1, and done is skipped when null, so the
    // crossfades and dummy run on render alone.
    void *h = init ? init(params, a, b, 5000000) : (void *)1;
    int64_t n = 0;
    for (auto _ : state) {
        render(h, a, b, c, frame_time(n++), 5000000);
        // Keeps the writes into c from being dropped as unused.
        benchmark::ClobberMemory();
    }
    if (done) done(h);
}

void BM_BgZoom(benchmark::State &state) {
    Pic a(128, 128, 8), b(128, 128, 8), c(160, 128, 18);
    BgZoomParams p{4.0f, -0.1f, 8.1f, 4.0f, 20.0f, 0.6f, 0.6f};
    run(state, fx_bgzoom_init, fx_bgzoom_render, fx_bgzoom_done, &p, a, b, c);
}
BENCHMARK(BM_BgZoom);

void BM_Rotozoom(benchmark::State &state) {
    Pic a(128, 128, 8), c(160, 128, 18);
    RotozoomParams p{0.0f, 32.0f, 5.0f, 0.0f, 720.0f, 1.0f};
    run(state, fx_rotozoom_init, fx_rotozoom_render, fx_rotozoom_done, &p, a, nullptr, c);
}
BENCHMARK(BM_Rotozoom);

void BM_Twirl(benchmark::State &state) {
    Pic a(256, 256, 8), c(160, 128, 18);
    run(state, fx_twirl.init, fx_twirl.render, fx_twirl.done, nullptr, a, nullptr, c);
}
BENCHMARK(BM_Twirl);

void BM_Wave(benchmark::State &state) {
    Pic a(256, 256, 8), c(160, 128, 18);
    run(state, fx_wave.init, fx_wave.render, fx_wave.done, nullptr, a, nullptr, c);
}
BENCHMARK(BM_Wave);

void BM_Ripple(benchmark::State &state) {
    Pic a(256, 256, 8), c(160, 128, 18);
    run(state, fx_ripple.init, fx_ripple.render, fx_ripple.done, nullptr, a, nullptr, c);
}
BENCHMARK(BM_Ripple);

// The renderer alone, on the grid the wave left behind.
void BM_TileFxDraw(benchmark::State &state) {
    Pic a(256, 256, 8), c(160, 128, 18);
    // Done once, before the timed loop: the tables first, then one wave render with a null handle.
    warp_tables_init();
    fx_wave_render(nullptr, a, nullptr, c, 1234567, 5000000);
    for (auto _ : state) {
        tilefx_draw(a, c);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TileFxDraw);

void BM_XfadePal(benchmark::State &state) {
    // The same render as the next case, here on palette (depth 8) sources; the next case uses
    // direct-colour (depth 18) ones.
    Pic a(160, 128, 8), b(160, 128, 8), c(160, 128, 18);
    run(state, nullptr, fx_xfade_render, nullptr, nullptr, a, b, c);
}
BENCHMARK(BM_XfadePal);

void BM_XfadeTrue(benchmark::State &state) {
    Pic a(160, 128, 18), b(160, 128, 18), c(160, 128, 18);
    run(state, nullptr, fx_xfade_render, nullptr, nullptr, a, b, c);
}
BENCHMARK(BM_XfadeTrue);

void BM_Zoom(benchmark::State &state) {
    Pic a(128, 128, 8), c(160, 128, 18);
    ZoomParams p{3.3f, -0.7f};
    run(state, fx_zoom_init, fx_zoom_render, fx_zoom_done, &p, a, nullptr, c);
}
BENCHMARK(BM_Zoom);

void BM_Dummy(benchmark::State &state) {
    Pic a(160, 128, 8), c(160, 128, 18);
    run(state, nullptr, fx_dummy_render, nullptr, nullptr, a, nullptr, c);
}
BENCHMARK(BM_Dummy);

} // namespace
