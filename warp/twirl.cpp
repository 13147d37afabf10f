// twirl.cpp: rotates a 256 x 256 picture by an angle that varies from ring to
// ring and drifts with time, while the whole picture breathes in and out.
#include "warp/tilefx.h"
#include "warp/warp.h"

#include "platform/q_num.h"

#include <cmath>

void fx_twirl_render(void *, Bitmap *a, Bitmap *, Bitmap *c, int32_t elapsed_us, int32_t) {
    if (warp_grid_fits(c)) {
        const float ts = (float)elapsed_us * 0.000001f;
        const float s = (float)(1.0 + 0.25 * sin((double)ts * (0.6 * 3.14159265)));
        const float sx = s * 2048.0f, sy = s * 1024.0f;
        // 300 sine-table steps a second.
        const int32_t l = q_trunc(ts * 300.0f);
        const int32_t hw = c->width / 16, hh = c->height / 16;
        WarpPoint *p = warp_grid;
        for (int32_t i = -hh; i <= hh; i++) {
            const float y = (float)i * sy;
            for (int32_t j = -hw; j <= hw; j++) {
                // (2j)^2 + i^2 is constant on rings round the centre.
                const int32_t ring = q_add((2 * j) * (2 * j) + i * i, l);
                const int32_t ang = warp_isin[ring & 1023] & 1023;
                const float sn = warp_sin[ang], cs = warp_sin[ang + 256];
                const float x = (float)j * sx;
                p->u = q_add(q_trunc(sn * x - cs * y), 32768);
                p->v = q_add(q_trunc(cs * x + sn * y), 32768);
                p++;
            }
        }
    }
    tilefx_draw(a, c);
}

extern constinit const FxEntry fx_twirl = tilefx_entry(
    "twirl", fx_twirl_render,
    "Rotates a 256 x 256 picture about its centre by an angle that changes from ring to "
    "ring and drifts with time, while the picture breathes in and out.",
    2, "Twirl");
