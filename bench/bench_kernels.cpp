// bench_kernels.cpp: every shared pixel kernel, its fast path against its
// scalar path, on frame-sized inputs (160 x 128 words, or one screen).
#include "platform/px_kernels.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// One 160 x 128 frame, 20480 words.
constexpr int N = 160 * 128;

// Built once and shared by every benchmark. The fast and scalar variants of a kernel read
// identical data, so their times compare like for like.
struct Inputs {
    std::vector<uint32_t> x, y, out, lut;
    std::vector<uint8_t> idx, idx2, pic;
    std::vector<uint16_t> screen;
    std::vector<int8_t> table, sample;
    std::vector<int32_t> cols;
    Inputs()
        : x(N), y(N), out(N), lut(256), idx(N), idx2(N), pic(65536), screen(320 * 240),
          table(65536), sample(1 << 20), cols(256) {
        uint32_t s = 12345;
        // A fixed-seed linear congruential generator, so every run gets the same inputs.
        auto next = [&s] { return s = s * 1103515245u + 12345u; };
        for (int i = 0; i < N; i++) {
            // The mask keeps each byte of a word in 0..63.
            x[i] = (next() >> 4) & 0x3f3f3f3f;
            y[i] = (next() >> 4) & 0x3f3f3f3f;
            idx[i] = (uint8_t)(next() >> 16);
            idx2[i] = (uint8_t)(next() >> 16);
        }
        // Lookup words have each byte in 0..31.
        for (uint32_t &v : lut) v = (next() >> 4) & 0x1f1f1f1f;
        for (uint8_t &v : pic) v = (uint8_t)(next() >> 16);
        for (uint16_t &v : screen) v = (uint16_t)(next() >> 16);
        for (int i = 0; i < 256; i++)
            for (int j = 0; j < 256; j++) table[i * 256 + j] = (int8_t)((j - 128) * i / 256);
        for (int8_t &v : sample) v = (int8_t)(next() >> 16);
        // Column offsets are in 0..127.
        for (int32_t &v : cols) v = (int32_t)((next() >> 16) & 127);
    }
};

Inputs &in() {
    // Built on the first call. That call comes before a benchmark's timed loop, so construction is
    // not timed.
    static Inputs i;
    return i;
}

template <bool FAST> void BM_AddClamp(benchmark::State &st) {
    Inputs &d = in();
    for (auto _ : st) {
        // FAST is a template constant, so each instantiation times only one of the two paths.
        if (FAST)
            px_combine(PX_ADD_CLAMP, d.x.data(), d.y.data(), d.out.data(), N);
        else
            px_combine_scalar(PX_ADD_CLAMP, d.x.data(), d.y.data(), d.out.data(), N);
        benchmark::DoNotOptimize(d.out.data());
    }
}

template <bool FAST> void BM_FadeRows(benchmark::State &st) {
    Inputs &d = in();
    for (auto _ : st) {
        for (int r = 0; r < 128; r++) {
            const size_t at = (size_t)r * 160;
            if (FAST)
                px_fade_row(&d.x[at], &d.y[at], &d.out[at], 160, 200 << 8, 0x0123, d.table.data());
            else
                px_fade_row_scalar(&d.x[at], &d.y[at], &d.out[at], 160, 200 << 8, 0x0123,
                                   d.table.data());
        }
        benchmark::DoNotOptimize(d.out.data());
    }
}

template <bool FAST> void BM_AddLookup2(benchmark::State &st) {
    Inputs &d = in();
    for (auto _ : st) {
        if (FAST)
            px_add_lookup2(d.out.data(), d.idx.data(), d.lut.data(), d.idx2.data(), d.lut.data(),
                           N);
        else
            px_add_lookup2_scalar(d.out.data(), d.idx.data(), d.lut.data(), d.idx2.data(),
                                  d.lut.data(), N);
        benchmark::DoNotOptimize(d.out.data());
    }
}

template <bool FAST> void BM_ScalePalette(benchmark::State &st) {
    Inputs &d = in();
    uint8_t out[1024];
    for (auto _ : st) {
        if (FAST)
            px_scale_bytes(d.pic.data(), 0.73f, out, 1024);
        else
            px_scale_bytes_scalar(d.pic.data(), 0.73f, out, 1024);
        benchmark::DoNotOptimize(out);
    }
}

template <bool FAST> void BM_TileBlocks(benchmark::State &st) {
    Inputs &d = in();
    const PxTileBlock b{0x1234, 0x5600, 0x40, 0x7f0, 0x1a0, -0x33, 2, -3};
    for (auto _ : st) {
        for (int k = 0; k < 320; k++) { // a frame's worth of 8 x 8 blocks
            // 320 blocks cover 16 rows of 20 blocks. For example, k = 21 is block row 1 and column
            // 1, at offset 1 * 8 * 160 + 1 * 8 = 1288 words.
            uint32_t *o = d.out.data() + (k / 20) * 8 * 160 + (k % 20) * 8;
            if (FAST)
                px_tile_block(d.pic.data(), d.lut.data(), o, 160, b);
            else
                px_tile_block_scalar(d.pic.data(), d.lut.data(), o, 160, b);
        }
        benchmark::DoNotOptimize(d.out.data());
    }
}

template <bool FAST> void BM_ZoomRows(benchmark::State &st) {
    Inputs &d = in();
    for (auto _ : st) {
        for (int r = 0; r < 128; r++) {
            // The first operand cycles through the first 64 rows of 128 bytes. The second always
            // starts 8192 bytes in.
            const uint8_t *ra = d.pic.data() + (r & 63) * 128, *rb = d.pic.data() + 8192;
            uint32_t *o = d.out.data() + r * 160;
            if (FAST)
                px_zoom2_row(ra, d.cols.data(), d.lut.data(), rb, d.cols.data() + 1, d.lut.data(),
                             o, 160, 8192);
            else
                px_zoom2_row_scalar(ra, d.cols.data(), d.lut.data(), rb, d.cols.data() + 1,
                                    d.lut.data(), o, 160);
        }
        benchmark::DoNotOptimize(d.out.data());
    }
}

template <bool FAST> void BM_WidenScreen(benchmark::State &st) {
    Inputs &d = in();
    const PxFormat f = px_format(4, 16, 8, 0, 0, 0, 0);
    // The scale comes from the ->Arg values at registration, 1 or 3. The row buffer holds 320 *
    // scale pixels of 4 bytes.
    const int scale = (int)st.range(0);
    std::vector<uint8_t> row((size_t)320 * scale * 4);
    for (auto _ : st) {
        for (int y = 0; y < 240; y++) {
            if (FAST)
                px_widen565(d.screen.data() + y * 320, 320, f, scale, row.data());
            else
                px_widen565_scalar(d.screen.data() + y * 320, 320, f, scale, row.data());
        }
        benchmark::DoNotOptimize(row.data());
    }
}

// The doubled presentation: 120 distinct rows, each of 160 equal pairs.
template <bool FAST> void BM_WidenPairs(benchmark::State &st) {
    Inputs &d = in();
    const PxFormat f = px_format(4, 16, 8, 0, 0, 0, 0);
    const int scale = (int)st.range(0);
    std::vector<uint16_t> paired(d.screen.size());
    // Clearing bit 0 of the index copies each even entry onto its odd neighbour, so paired[2k] and
    // paired[2k + 1] both equal screen[2k].
    for (size_t i = 0; i < paired.size(); i++) paired[i] = d.screen[i & ~(size_t)1];
    std::vector<uint8_t> row((size_t)320 * scale * 4);
    for (auto _ : st) {
        // The scalar path gets the same paired rows, so it does the same work as the pair path.
        for (int y = 0; y < 240; y += 2) {
            if (FAST)
                px_widen565_pairs(paired.data() + y * 320, 320, f, scale, row.data());
            else
                px_widen565_scalar(paired.data() + y * 320, 320, f, scale, row.data());
        }
        benchmark::DoNotOptimize(row.data());
    }
}

// The Y4M capture's conversion of one whole screen to its three planes.
template <bool FAST> void BM_ScreenToYuv(benchmark::State &st) {
    Inputs &d = in();
    std::vector<uint8_t> planes((size_t)3 * 320 * 240);
    // The three planes lie back to back, each with one byte per pixel.
    uint8_t *y = planes.data(), *cb = y + 320 * 240, *cr = cb + 320 * 240;
    for (auto _ : st) {
        if (FAST)
            px_yuv444(d.screen.data(), 320 * 240, y, cb, cr);
        else
            px_yuv444_scalar(d.screen.data(), 320 * 240, y, cb, cr);
        benchmark::DoNotOptimize(planes.data());
    }
}

template <bool FAST> void BM_FrameToScreen(benchmark::State &st) {
    Inputs &d = in();
    for (auto _ : st) {
        for (int y = 0; y < 128; y++) {
            // Each row of 160 words is passed as bytes and becomes one 320-entry row of the
            // screen.
            const uint8_t *src = (const uint8_t *)(d.x.data() + y * 160);
            if (FAST)
                px_frame565x2(src, 160, d.screen.data() + y * 320);
            else
                px_frame565x2_scalar(src, 160, d.screen.data() + y * 320);
        }
        benchmark::DoNotOptimize(d.screen.data());
    }
}

template <bool FAST> void BM_SampleScaling(benchmark::State &st) {
    Inputs &d = in();
    for (auto _ : st) {
        if (FAST)
            px_three_quarters(d.sample.data(), d.sample.size());
        else
            px_three_quarters_scalar(d.sample.data(), d.sample.size());
        benchmark::DoNotOptimize(d.sample.data());
    }
}

template <bool FAST> void BM_BlurRows(benchmark::State &st) {
    Inputs &d = in();
    for (auto _ : st) {
        // Rows 1..126 are written, each from its own row and the row below. The last row read is
        // 127, so the reads stay within the 128-row input.
        for (int r = 1; r < 127; r++) {
            const uint32_t *u = d.x.data() + r * 160, *l = u + 160;
            if (FAST)
                px_blur_row(u, l, d.out.data() + r * 160, 160);
            else
                px_blur_row_scalar(u, l, d.out.data() + r * 160, 160);
        }
        benchmark::DoNotOptimize(d.out.data());
    }
}

// The rotozoomer's rows: a 128 x 128 picture through its palette words.
template <bool FAST> void BM_PictureRows(benchmark::State &st) {
    Inputs &d = in();
    std::vector<int32_t> cols(160);
    // Both offsets are in 0..127, so this forms a 14-bit index into a 128 x 128 picture. For
    // example, 3 and 5 give 3 * 128 + 5 = 389. k + 1 stays within the 256 entries of cols.
    for (int k = 0; k < 160; k++) cols[k] = (d.cols[k] << 7 | d.cols[k + 1]) & 16383;
    for (auto _ : st) {
        for (int r = 0; r < 128; r++) {
            const int32_t base = (d.cols[r] << 7) & 16383;
            if (FAST)
                px_pic128_row(d.pic.data(), cols.data(), base, d.lut.data(), d.out.data() + r * 160,
                              160);
            else
                px_pic128_row_scalar(d.pic.data(), cols.data(), base, d.lut.data(),
                                     d.out.data() + r * 160, 160);
        }
        benchmark::DoNotOptimize(d.out.data());
    }
}

template <bool FAST> void BM_LookupRows(benchmark::State &st) {
    Inputs &d = in();
    for (auto _ : st) {
        if (FAST)
            px_lookup_row(d.idx.data(), d.lut.data(), d.out.data(), N);
        else
            px_lookup_row_scalar(d.idx.data(), d.lut.data(), d.out.data(), N);
        benchmark::DoNotOptimize(d.out.data());
    }
}

// The background zoom's two crossfaded palettes of a frame.
template <bool FAST> void BM_CrossfadeBytes(benchmark::State &st) {
    Inputs &d = in();
    uint8_t ta[1024], tb[1024];
    for (auto _ : st) {
        if (FAST)
            px_crossfade_bytes(d.pic.data(), d.pic.data() + 1024, 0.37f, 0.81f, ta, tb, 1024);
        else
            px_crossfade_bytes_scalar(d.pic.data(), d.pic.data() + 1024, 0.37f, 0.81f, ta, tb,
                                      1024);
        benchmark::DoNotOptimize(ta);
        benchmark::DoNotOptimize(tb);
    }
}

// A fast path with the AVX2 paths turned off: what a CPU without AVX2 runs, and
// the code the browser's WebAssembly SIMD is compiled from.
template <void (*BM)(benchmark::State &)> void BM_NoAvx2(benchmark::State &st) {
    // px_avx2 is a global switch, so it is restored afterwards and later benchmarks run with the
    // setting they started with.
    const bool saved = px_avx2;
    px_avx2 = false;
    BM(st);
    px_avx2 = saved;
}

} // namespace

BENCHMARK(BM_AddClamp<true>);
BENCHMARK(BM_AddClamp<false>);
BENCHMARK(BM_FadeRows<true>);
BENCHMARK(BM_FadeRows<false>);
BENCHMARK(BM_AddLookup2<true>);
BENCHMARK(BM_AddLookup2<false>);
BENCHMARK(BM_ScalePalette<true>);
BENCHMARK(BM_ScalePalette<false>);
BENCHMARK(BM_TileBlocks<true>);
BENCHMARK(BM_TileBlocks<false>);
BENCHMARK(BM_ZoomRows<true>);
BENCHMARK(BM_ZoomRows<false>);
// Each width benchmark runs once at scale 1 and once at scale 3.
BENCHMARK(BM_WidenScreen<true>)->Arg(1)->Arg(3);
BENCHMARK(BM_WidenScreen<false>)->Arg(1)->Arg(3);
BENCHMARK(BM_WidenPairs<true>)->Arg(1)->Arg(3);
BENCHMARK(BM_WidenPairs<false>)->Arg(1)->Arg(3);
BENCHMARK(BM_ScreenToYuv<true>);
BENCHMARK(BM_ScreenToYuv<false>);
BENCHMARK(BM_FrameToScreen<true>);
BENCHMARK(BM_FrameToScreen<false>);
BENCHMARK(BM_SampleScaling<true>);
BENCHMARK(BM_SampleScaling<false>);
BENCHMARK(BM_BlurRows<true>);
BENCHMARK(BM_BlurRows<false>);
BENCHMARK(BM_PictureRows<false>);
BENCHMARK(BM_LookupRows<true>);
BENCHMARK(BM_LookupRows<false>);
BENCHMARK(BM_CrossfadeBytes<true>);
BENCHMARK(BM_CrossfadeBytes<false>);
// Each wrapped fast path runs again with px_avx2 off.
BENCHMARK(BM_NoAvx2<BM_AddClamp<true>>);
BENCHMARK(BM_NoAvx2<BM_FadeRows<true>>);
BENCHMARK(BM_NoAvx2<BM_AddLookup2<true>>);
BENCHMARK(BM_NoAvx2<BM_TileBlocks<true>>);
BENCHMARK(BM_NoAvx2<BM_ZoomRows<true>>);
BENCHMARK(BM_NoAvx2<BM_BlurRows<true>>);
BENCHMARK(BM_NoAvx2<BM_LookupRows<true>>);
