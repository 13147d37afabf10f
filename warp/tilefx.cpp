// tilefx.cpp: warp grid, its sine tables and the block-interpolating renderer.
#include "warp/tilefx.h"

#include "platform/px_kernels.h"
#include "platform/q_num.h"

#include <cmath>
#include <cstring>
#include <type_traits>

WarpPoint warp_grid[WARP_GRID_COLS * WARP_GRID_ROWS];
float warp_sin[1280];
int32_t warp_isin[1280];
int warp_ready;

// The tables are built once, guarded by warp_ready; later calls return at once, so every effect's
// init may call it.
int warp_tables_init() {
    if (!warp_ready) {
        for (int i = 0; i < 1280; i++) {
            // The step is 3.14159265 / 512 as a double.
            double x = (double)(float)i * 0.00613592314453125;
            warp_sin[i] = (float)sin(x);
            warp_isin[i] = q_trunc(warp_sin[i] * 256.0f);
        }
        warp_ready = 1;
    }
    return 1;
}

// Parameters, bitmaps and duration are ignored; only the shared tables need building.
void *tilefx_init(void *, Bitmap *, Bitmap *, int32_t) {
    warp_tables_init();
    return FX_NO_STATE;
}

bool warp_grid_fits(const Bitmap *d) {
    // W/8 + 1 points must fit in 21 columns: a 160-wide target gives 20 < 21 and fits, a 168-wide
    // one gives 21 and does not.
    return d->width / 8 < WARP_GRID_COLS && d->height / 8 < WARP_GRID_ROWS;
}

// Arithmetic shift by 3 of a wrapped 32-bit difference.
static inline int32_t eighth(int32_t a, int32_t b) {
    return q_sub(a, b) >> 3;
}

// The palette words of the texel bytes, for px_tile_block.
struct PaletteLut {
    uint32_t words[256];
};

// Fills every full 8 x 8 block of the destination; Pixel is uint32_t (palette
// words) or uint8_t (raw indices), lut maps a texel byte to a Pixel.
template <typename Pixel, typename Lut>
static void draw_blocks(const uint8_t *tex, Pixel *out, int32_t width, int32_t bw, int32_t bh,
                        const Lut &lut) {
    // Grid rows are packed bw + 1 points apart, the count a filler writes per row.
    const int32_t n = bw + 1;
    for (int32_t by = 0; by < bh; by++) {
        const WarpPoint *top = warp_grid + by * n;
        const WarpPoint *bot = top + n;
        for (int32_t bx = 0; bx < bw; bx++) {
            const WarpPoint tl = top[bx], tr = top[bx + 1], bl = bot[bx], br = bot[bx + 1];
            const uint32_t ru = (uint32_t)tl.u, rv = (uint32_t)tl.v;
            // du, dv step across the top edge per pixel; ddu, ddv change that step per row toward
            // the bottom edge's step; eu, ev step down the left edge. With tl.u = 0 and tr.u =
            // 2048, du is 256: one texel per pixel in 8.8.
            const int32_t du = eighth(tr.u, tl.u), dv = eighth(tr.v, tl.v);
            const int32_t ddu = q_sub(eighth(br.u, bl.u), du) >> 3;
            const int32_t ddv = q_sub(eighth(br.v, bl.v), dv) >> 3;
            const uint32_t eu = (uint32_t)eighth(bl.u, tl.u), ev = (uint32_t)eighth(bl.v, tl.v);
            Pixel *row = out + (size_t)(by * 8) * width + bx * 8;
            const PxTileBlock block{ru, rv, eu, ev, du, dv, ddu, ddv};
            if constexpr (std::is_same_v<Pixel, uint32_t>)
                px_tile_block(tex, lut.words, row, (size_t)width, block);
            else
                px_tile_block_with(tex, lut, row, (size_t)width, block);
        }
    }
}

void tilefx_draw(Bitmap *src, Bitmap *dst) {
    // A wrong size is fatal, but a wrong depth simply draws nothing.
    if (src->width != 256 || src->height != 256) m_fatalerror("tilefx - sourcemap must be 256x256");
    if (src->depth != 8) return;
    if (dst->depth != 18 && dst->depth != 8) return;
    if (!warp_grid_fits(dst)) m_fatalerror("tilefx - destpic too large for the warp grid");

    const int32_t bw = dst->width / 8, bh = dst->height / 8;
    if (dst->depth == 18) {
        PaletteLut pal;
        // A's 256 palette words (1024 bytes) become the lookup for depth 18.
        memcpy(pal.words, src->palette, sizeof pal.words);
        draw_blocks((const uint8_t *)src->pixels, (uint32_t *)dst->pixels, dst->width, bw, bh, pal);
    } else {
        // Depth 8 keeps the raw indices; the palette is not copied into dst.
        draw_blocks((const uint8_t *)src->pixels, dst->pixels, dst->width, bw, bh,
                    [](uint8_t t) { return t; });
    }
}

WarpPhases warp_phases(const Bitmap *dst, int32_t elapsed_us) {
    WarpPhases p;
    p.gw = dst->width / 8;
    p.gh = dst->height / 8;
    p.ts = (float)elapsed_us * 0.000001f;
    // Down the grid rs1 and rs2 add up to 2048 and 1024 sine steps (two turns and one), and across
    // it cst adds up to one turn; gh = 16 gives rs1 = 128 and rs2 = 64.
    p.rs1 = q_trunc((1.0 / (double)(float)p.gh) * 2048.0);
    p.rs2 = q_trunc((1.0 / (double)(float)p.gh) * 1024.0);
    p.cst = q_trunc(1024.0 / (double)(float)p.gw);
    p.p500 = q_trunc(p.ts * 500.0f);
    p.p300 = q_trunc(p.ts * 300.0f);
    p.p1000 = q_trunc(p.ts * 1000.0f);
    return p;
}
