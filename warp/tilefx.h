// tilefx.h: the tile-map renderer shared by twirl, wave distortion and ripple zoom.
//
// A grid effect fills warp_grid with one texture coordinate per 8 x 8 block
// corner of the destination, then calls tilefx_draw, which interpolates the
// coordinates inside each block and samples a 256 x 256 depth-8 picture:
//
//   warp_tables_init();                      // once; the effects' init does it
//   if (warp_grid_fits(c)) { ...fill warp_grid... }
//   tilefx_draw(a, c);                       // a: 256 x 256 source, c: depth 18 or 8
//
// For a destination of width W and height H the renderer reads W/8 + 1 points
// a grid row and H/8 + 1 rows; the grid holds 21 x 17 points, enough for the
// 160 x 128 frame. warp_grid_fits says whether a destination's grid fits; when
// it does not, the effects leave the grid alone and tilefx_draw stops the show.
#pragma once
#include "platform/fx_entry.h"

#include <cstdint>

// One grid point: texture column and row in 8.8 fixed point; bits 8..15 pick
// the texel, higher bits wrap round the picture.
struct WarpPoint {
    int32_t u;
    int32_t v;
};

constexpr int WARP_GRID_COLS = 21;
constexpr int WARP_GRID_ROWS = 17;

extern WarpPoint warp_grid[WARP_GRID_COLS * WARP_GRID_ROWS];
// Sine of i / 1024 of a turn; 1280 entries so that entry i + 256 is the cosine.
extern float warp_sin[1280];
// warp_sin x 256, truncated (-256..256).
extern int32_t warp_isin[1280];
extern int warp_ready;

// Builds warp_sin and warp_isin on the first call; always returns 1.
int warp_tables_init();
// The init of the grid effects: builds the tables, keeps no state.
void *tilefx_init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);

// Bitmaps A and C of the grid effects (B is not used).
inline constexpr FxBitmapUse TILEFX_SOURCE = {"the 256 x 256 picture to warp",
                                              true,
                                              FX_DEPTH8,
                                              FX_SIZE(256, 256),
                                              "a source of another depth draws nothing",
                                              "tilefx - sourcemap must be 256x256",
                                              nullptr};
inline constexpr FxBitmapUse TILEFX_TARGET = {
    "the target",
    true,
    FX_DEPTH_ANY,
    {FX_SIDE_BLOCKS, 160},
    {FX_SIDE_BLOCKS, 128},
    "only whole 8 x 8 blocks are drawn; the grid takes sides below 168 x 136, and the picture "
    "stays centred for multiples of 16",
    "tilefx - destpic too large for the warp grid",
    nullptr};

// The entry of a grid effect: no block, no state, A warped into C.
constexpr FxEntry tilefx_entry(const char *name, fx_render_fn render, const char *summary,
                               int timing_row = 0, const char *timing_label = nullptr) {
    return {.name = name,
            .init = tilefx_init,
            .render = render,
            .done = fx_nothing_done,
            .params = nullptr,
            .state_size = 0,
            .palette = 0,
            .timing_row = timing_row,
            .timing_label = timing_label,
            .bitmaps = {TILEFX_SOURCE, FX_UNUSED, TILEFX_TARGET},
            .summary = summary,
            .target = "overwrites the whole 8 x 8 blocks of C, through A's palette into depth 18",
            .notes = "The picture wraps round at its edges; the motion depends on the time since "
                     "the record started, not on its length.",
            .covers = FX_NEEDS_C,
            .frame = {FX_FRAME_PURE, FX_A_PIXELS | FX_A_PALETTE, FX_C_PIXELS, FX_C_PIXELS,
                      FX_COVERS_BLOCKS}};
}

// True when the grid of destination d (W/8 + 1 by H/8 + 1 points) fits warp_grid.
bool warp_grid_fits(const Bitmap *d);

// Per-frame phases shared by the wave distortion and the ripple zoom: the
// grid size, the sine-table steps down the rows (rs1, rs2) and across the
// columns (cst), and the phase starts that run 500, 300 and 1000 steps a second.
struct WarpPhases {
    float ts; // seconds since the record started
    int32_t gw, gh, rs1, rs2, cst, p500, p300, p1000;
};
WarpPhases warp_phases(const Bitmap *dst, int32_t elapsed_us);

// Draws warp_grid into dst, sampling src (must be 256 x 256; a source of
// another depth than 8, or a destination of another depth than 8 or 18, draws
// nothing). Only the full 8 x 8 blocks of dst are written.
void tilefx_draw(Bitmap *src, Bitmap *dst);
