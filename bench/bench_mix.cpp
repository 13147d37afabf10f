// bench_mix.cpp: the compositing and palette effects on the 160 x 128 frame.
#include "mix/copy.h"
#include "mix/fade.h"
#include "mix/paladjust.h"
#include "engine/stage.h"
#include "mix/mix.h"
#include "platform/m_mem.h"
#include "platform/tables.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int W = 160, H = 128;

// A frame-sized picture with varied channels in 0..63 (and a varied palette).
struct Frames {
    Bitmap *a = m_allocbitmap(W, H, 18);
    Bitmap *b = m_allocbitmap(W, H, 18);
    Bitmap *c = m_allocbitmap(W, H, 18);
    Bitmap *pic = m_allocbitmap(W, H, 8);
    Bitmap *pic2 = m_allocbitmap(W, H, 8);
    Frames() {
        uint32_t x = 12345;
        auto next = [&x] { return x = x * 1103515245u + 12345u; };
        for (Bitmap *bm : {a, b, c}) {
            uint32_t *w = (uint32_t *)bm->pixels;
            for (int i = 0; i < W * H; i++) w[i] = (next() >> 8) & 0x3f3f3f00u;
        }
        for (Bitmap *bm : {pic, pic2}) {
            for (int i = 0; i < W * H; i++) bm->pixels[i] = (uint8_t)(next() >> 16);
            for (int i = 0; i < 1024; i++)
                bm->palette[i] = bm->master_palette[i] = i % 4 ? (uint8_t)((next() >> 16) & 63) : 0;
        }
        Init_Tabs();
    }
    ~Frames() {
        for (Bitmap *bm : {a, b, c, pic, pic2}) m_freebitmap(bm);
    }
};

// Which bitmaps an effect gets as A, B and the destination.
enum Setup {
    FRAME_IN_PLACE, // a = frame, b = other frame, c = a (as the show adds and blurs)
    FRAME_TO_OTHER, // a = frame, c = another frame
    PICTURES,       // a, b = 8-bit pictures, c = frame
    PICTURE,        // a = 8-bit picture, c = frame
    FADE_18,        // a = frame, b = c = other frame (fade mask in place)
    FADE_8,         // a = 8-bit picture, b = c = frame
    SHADE,          // c = 8-bit picture
};

void run(benchmark::State &state, fx_render_fn fx, void *handle, Setup setup) {
    Frames f;
    Bitmap *a = f.a, *b = f.b, *c = f.a;
    switch (setup) {
    case FRAME_IN_PLACE:
        break;
    case FRAME_TO_OTHER:
        a = f.b, b = nullptr, c = f.c;
        break;
    case PICTURES:
        a = f.pic, b = f.pic2, c = f.a;
        break;
    case PICTURE:
        a = f.pic, b = nullptr, c = f.a;
        break;
    case FADE_18:
        a = f.c, b = f.b, c = f.b;
        break;
    case FADE_8:
        a = f.pic, b = f.b, c = f.b;
        break;
    case SHADE:
        a = b = nullptr, c = f.pic;
        break;
    }
    int32_t t = 0;
    for (auto _ : state) {
        fx(handle, a, b, c, t, 1000000);
        t = (t + 12345) % 1000000;
        // Keep repeated in-place passes from settling into a constant picture.
        if (setup == FRAME_IN_PLACE) ((uint32_t *)f.a->pixels)[t % (W * H)] ^= 0x01010100u;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

FadeMaskParams fade = {13.0f, 223.0f, 45.0f, 24.0f};
PalAdjustParams pal = {0.0f, 1.0f};
// A 128 x 128 crossfade at the credit sequence's size, and whole-frame copies.
CopyParams xfade = {0, 0, 127, 127, 16, 0, 159, 127, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
CopyParams whole = {0, 0, 159, 127, 0, 0, 159, 127, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
CopyParams strip = {0, 56, 159, 71, 0, 111, 159, 127, 0, 0, 0, 0, 0, 0.3f, 0, 0, 0, 0};

} // namespace

BENCHMARK_CAPTURE(run, addclamp, fx_addclamp_render, nullptr, FRAME_IN_PLACE);
BENCHMARK_CAPTURE(run, subwrap, fx_subwrap_render, nullptr, FRAME_IN_PLACE);
BENCHMARK_CAPTURE(run, addwrap, fx_addwrap_render, nullptr, FRAME_IN_PLACE);
BENCHMARK_CAPTURE(run, subclamp, fx_subclamp_render, nullptr, FRAME_IN_PLACE);
BENCHMARK_CAPTURE(run, mix25, fx_mix25_render, nullptr, FRAME_IN_PLACE);
BENCHMARK_CAPTURE(run, mix50, fx_mix50_render, nullptr, FRAME_IN_PLACE);
BENCHMARK_CAPTURE(run, blur_in_place, fx_blur_render, nullptr, FRAME_IN_PLACE);
BENCHMARK_CAPTURE(run, blur, fx_blur_render, nullptr, FRAME_TO_OTHER);
BENCHMARK_CAPTURE(run, edgedet, fx_edgedet_render, nullptr, FRAME_TO_OTHER);
BENCHMARK_CAPTURE(run, stripeblur, fx_stripeblur_render, nullptr, FRAME_TO_OTHER);
BENCHMARK_CAPTURE(run, fademask_18bit, fx_fademask_render, &fade, FADE_18);
BENCHMARK_CAPTURE(run, fademask_8bit, fx_fademask_render, &fade, FADE_8);
BENCHMARK_CAPTURE(run, shademask, fx_shademask_render, &fade, SHADE);
BENCHMARK_CAPTURE(run, paladjust, fx_paladjust_render, &pal, PICTURE);
BENCHMARK_CAPTURE(run, xscroll_128x128, fx_xscroll_render, &xfade, PICTURES);
BENCHMARK_CAPTURE(run, copyadd_8bit, fx_copyadd_render, &whole, PICTURE);
BENCHMARK_CAPTURE(run, copyadd_18bit, fx_copyadd_render, &whole, FRAME_TO_OTHER);
BENCHMARK_CAPTURE(run, copycon_8bit, fx_copycon_render, &whole, PICTURE);
BENCHMARK_CAPTURE(run, copytrans_whole, fx_copytrans_render, &whole, PICTURE);
BENCHMARK_CAPTURE(run, copytrans_strip, fx_copytrans_render, &strip, PICTURE);
