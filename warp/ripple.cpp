// ripple.cpp: a 256 x 256 picture pulsing in size once a second, with rings
// running through it that shrink and widen it locally, and rows and columns
// shifted by sine waves.
#include "warp/tilefx.h"
#include "warp/warp.h"

#include "platform/q_num.h"

#include <cmath>

void fx_ripple_render(void *, Bitmap *a, Bitmap *, Bitmap *c, int32_t elapsed_us, int32_t) {
    if (warp_grid_fits(c)) {
        const float *sn = warp_sin;
        const WarpPhases ph = warp_phases(c, elapsed_us);
        const int32_t gw = ph.gw, gh = ph.gh, rs1 = ph.rs1, rs2 = ph.rs2, cst = ph.cst;
        const int32_t p500 = ph.p500, p300 = ph.p300, p1000 = ph.p1000;
        const float ts = ph.ts;
        // One pulse a second.
        const float s = (float)(sin((double)ts * 6.2831853) * 0.25 + 1.0);
        const float sx = s * 2048.0f, sy = s * 1024.0f;

        int32_t colx[WARP_GRID_COLS], coly[WARP_GRID_COLS];
        int32_t ph5 = p500, ph3 = p300;
        for (int32_t q = 0; q <= gw; q++) {
            colx[q] = q_trunc(sn[ph5 & 1023] * 1024.0f);
            coly[q] = q_trunc(sn[ph3 & 1023] * 2048.0f);
            ph5 = q_add(ph5, cst);
            ph3 = q_add(ph3, cst);
        }

        const int32_t hw = gw / 2, hh = gh / 2;
        WarpPoint *p = warp_grid;
        int32_t phx = p1000, phy = p500;
        for (int32_t i = -hh; i <= hh; i++) {
            const int32_t rowx = q_add(q_trunc(sn[phx & 1023] * 1024.0f), 32768);
            const int32_t rowy = q_trunc(sn[phy & 1023] * 1024.0f);
            const float y = (float)i * sy;
            for (int32_t j = -hw; j <= hw; j++) {
                // Ring factor 0.6..1.0, constant on rings round the centre.
                const int32_t ring = q_add((2 * j) * (2 * j) + i * i, p300);
                const float rf = (float)((double)sn[ring & 1023] * 0.2 + 0.8);
                // Neighbouring grid columns share a column-table entry.
                const int32_t e = (gw + j) >> 1;
                p->u = q_add(q_add(rowx, colx[e]), q_trunc(((float)j * sx) * rf));
                p->v = q_add(q_add(q_add(coly[e], rowy), 32768), q_trunc(rf * y));
                p++;
            }
            phx = q_add(phx, rs1);
            phy = q_add(phy, rs2);
        }
    }
    tilefx_draw(a, c);
}

extern constinit const FxEntry fx_ripple = tilefx_entry(
    "ripple", fx_ripple_render,
    "Shows a 256 x 256 picture centred, pulsing in size once a second, with rings running "
    "through it that shrink and widen it locally.");
