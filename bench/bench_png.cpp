// bench_png.cpp: the PNG frame encoder on screens of the built-in show (one
// every 5 s of its first minute, as --png writes them), one thread.
#include "frontend/png_frames.h"
#include "platform/g_screen.h"
#include "platform/m_mem.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

constexpr size_t FRAME_BYTES = 160 * 128 * 4;

// The screens, made by the program itself: its frame buffers from a render,
// presented here as the render presents them.
const std::vector<std::vector<uint16_t>> &show_screens() {
    static std::vector<std::vector<uint16_t>> screens;
    if (!screens.empty()) return screens;
    FILE *p = popen(QV_BINARY_DIR "/quorvane --render --data " QV_BINARY_DIR
                                  "/data --length 60 --every 300 --dump - 2>/dev/null",
                    "r");
    if (!p) return screens;
    std::vector<uint8_t> frame(FRAME_BYTES);
    m_datadir = QV_BINARY_DIR "/data";
    g_mode = G_OFFLINE;
    g_framefile.clear();
    with_borders = 1;
    borderflag = 0;
    g_init();
    while (fread(frame.data(), 1, FRAME_BYTES, p) == FRAME_BYTES) {
        g_update(frame.data());
        screens.emplace_back(g_screen, g_screen + SCREEN_W * SCREEN_H);
    }
    pclose(p);
    g_shutdown();
    return screens;
}

void BM_PngEncodeScreen(benchmark::State &st) {
    const auto &screens = show_screens();
    if (screens.empty()) {
        st.SkipWithError("no screens (the program did not render)");
        return;
    }
    std::vector<uint8_t> png;
    size_t k = 0, bytes = 0, n = 0;
    for (auto _ : st) {
        png_encode_screen(screens[k].data(), png);
        bytes += png.size();
        n++;
        k = (k + 1) % screens.size();
    }
    st.counters["bytes"] = (double)bytes / (double)n;
    st.SetItemsProcessed((int64_t)n);
}

} // namespace

BENCHMARK(BM_PngEncodeScreen)->Unit(benchmark::kMicrosecond);
