// wave.cpp: shows a 256 x 256 picture at one texel per pixel, pushed about by
// travelling sine waves along the columns and down the rows, drifting on an
// ellipse.
#include "warp/tilefx.h"
#include "warp/warp.h"

#include "platform/q_num.h"

#include <cmath>

void fx_wave_render(void *, Bitmap *a, Bitmap *, Bitmap *c, int32_t elapsed_us, int32_t) {
    if (warp_grid_fits(c)) {
        const float *sn = warp_sin;
        const WarpPhases ph = warp_phases(c, elapsed_us);
        const int32_t gw = ph.gw, gh = ph.gh, rs1 = ph.rs1, rs2 = ph.rs2, cst = ph.cst;
        const int32_t p500 = ph.p500, p300 = ph.p300, p1000 = ph.p1000;
        const float ts = ph.ts;
        // One turn of the drift every 3 s (6.283 / 3).
        const double d = (double)ts * 2.0943333333333336;
        // offx swings over 16..48 texels and offy over 16..80 texels in 8.8 fixed point, tracing
        // the ellipse.
        const int32_t offx = q_trunc((sin(d) * 16.0 + 32.0) * 256.0);
        const int32_t offy = q_trunc((cos(d) * 32.0 + 48.0) * 256.0);

        int32_t colx[WARP_GRID_COLS], coly[WARP_GRID_COLS];
        int32_t ph5 = p500, ph3 = p300;
        // Column offsets depend only on the column, so they are built once for all rows; 4096 and
        // 8192 are swings of 16 and 32 texels.
        for (int32_t q = 0; q <= gw; q++) {
            colx[q] = q_add(q_trunc(sn[ph5 & 1023] * 4096.0f), offx);
            coly[q] = q_add(q_trunc(sn[ph3 & 1023] * 8192.0f), offy);
            ph5 = q_add(ph5, cst);
            ph3 = q_add(ph3, cst);
        }

        WarpPoint *p = warp_grid;
        int32_t phx = p1000, phy = p500;
        for (int32_t r = 0; r <= gh; r++) {
            const int32_t rowx = q_add(q_trunc(sn[phx & 1023] * 2048.0f), offx);
            const int32_t rowy = q_add(q_add(r * 2048, offy), q_trunc(sn[phy & 1023] * 2048.0f));
            for (int32_t q = 0; q <= gw; q++) {
                // q * 2048 and r * 2048 move 8 texels per 8-pixel block, which gives the picture's
                // one texel per pixel.
                p->u = q_add(q_add(rowx, colx[q]), q * 2048);
                p->v = q_add(rowy, coly[q]);
                p++;
            }
            // Advancing both phases per row makes the row waves travel down the grid.
            phx = q_add(phx, rs1);
            phy = q_add(phy, rs2);
        }
    }
    // This is reached even when the grid does not fit, so an oversized target meets tilefx_draw's
    // fatal error.
    tilefx_draw(a, c);
}

extern constinit const FxEntry fx_wave = tilefx_entry(
    "wave", fx_wave_render,
    "Shows a 256 x 256 picture at one texel per pixel, pushed about by travelling sine "
    "waves along the columns and down the rows, drifting on an ellipse.");
