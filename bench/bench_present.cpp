// bench_present.cpp: presenting one frame in the live window (frame to the
// 5-6-5 screen, widening into the window's surface at its scale, the update
// of the changed rectangle), at scales 1 to 3, with both presentations.
// Needs a display: run under
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset"
//       build/bench/qv_bench --benchmark_filter=Present
// (-noreset: the server would otherwise restart each time the last window
// closes, and the next case could not connect while it does).
// Without a display the cases report that they were skipped. Real time is what
// counts here: it includes the display server copying the rectangle.
//
// BM_PresentFrame presents frames back to back, so each waits for the display
// server to finish copying the one before. BM_PresentFrameAtPace leaves the
// server the time the live loop spends between frames (1 ms here, at least
// 15 ms at 60 frames a second) and times only the presenting: what showing a
// frame costs the live loop.
#include "platform/g_screen.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Two frames that differ in every pixel, so that each presentation redraws
// every row of the frame's band (or of the whole window).
std::vector<uint8_t> frame_pair() {
    std::vector<uint8_t> f(2 * 160 * 128 * 4);
    uint32_t s = 777;
    for (size_t i = 0; i < f.size() / 2; i++) {
        s = s * 1103515245u + 12345u;
        f[i] = (uint8_t)((s >> 16) & 63);
        f[i + f.size() / 2] = (uint8_t)(f[i] ^ 42);
    }
    return f;
}

bool open_window(benchmark::State &st, int scale, int borders) {
    const char *display = getenv("DISPLAY");
    if (!display || !*display) {
        st.SkipWithError("no display (run under xvfb-run)");
        return false;
    }
    g_mode = G_WINDOW;
    g_framefile = "none";
    g_scale = scale;
    with_borders = borders;
    borderflag = 0;
    g_init();
    return true;
}

// Presents frames that alternate: args scale, bordered (1) or pixel-doubled
// (0). Paced: 1 ms between frames, and only the presenting is timed.
void present_frames(benchmark::State &st, bool paced) {
    if (!open_window(st, (int)st.range(0), (int)st.range(1))) return;
    std::vector<uint8_t> f = frame_pair();
    const uint8_t *frames[2] = {f.data(), f.data() + f.size() / 2};
    g_update(frames[1]);
    int k = 1; // frames[1] is on screen: the first presented is frames[0]
    for (auto _ : st) {
        if (!paced) {
            g_update(frames[k ^= 1]);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto t0 = std::chrono::steady_clock::now();
        g_update(frames[k ^= 1]);
        const auto t1 = std::chrono::steady_clock::now();
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    g_shutdown();
}

void BM_PresentFrame(benchmark::State &st) {
    present_frames(st, false);
}

void BM_PresentFrameAtPace(benchmark::State &st) {
    present_frames(st, true);
}

// The display's part alone: the whole window's surface handed to the display
// again, nothing converted.
void BM_PresentWholeSurface(benchmark::State &st) {
    if (!open_window(st, (int)st.range(0), 1)) return;
    std::vector<uint8_t> f = frame_pair();
    g_update(f.data());
    SDL_Surface *s = SDL_GetVideoSurface();
    for (auto _ : st) SDL_UpdateRect(s, 0, 0, 0, 0);
    g_shutdown();
}

} // namespace

BENCHMARK(BM_PresentFrame)
    ->ArgsProduct({{1, 2, 3}, {1, 0}})
    ->ArgNames({"scale", "borders"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentFrameAtPace)
    ->ArgsProduct({{1, 2, 3}, {1, 0}})
    ->ArgNames({"scale", "borders"})
    ->UseManualTime()
    ->Iterations(1500)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentWholeSurface)
    ->DenseRange(1, 3)
    ->ArgName("scale")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
