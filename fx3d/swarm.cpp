// swarm.cpp: the particle swarm.
#include "swarm.h"

#include "fx3d.h"
#include "platform/pixel.h"
#include "platform/q_num.h"

#include <cmath>
#include <cstring>

// Stamp increments as pixel words (byte 0 | red << 8 | green << 16 | blue << 24),
// rows top to bottom, columns left to right.
static constexpr uint32_t px(uint32_t r, uint32_t g, uint32_t b, uint32_t z) {
    // Red, green and blue go in bytes 1..3 and z in byte 0: px(8, 8, 0, 0) is 0x00080800.
    return z | r << 8 | g << 16 | b << 24;
}
// clang-format off
static const uint32_t stamps[4][9] = {
    {px(8, 8, 0, 0),   px(16, 16, 4, 4),   px(8, 8, 0, 0),      // yellow
     px(16, 16, 0, 0), px(32, 32, 24, 24), px(16, 16, 0, 0),
     px(8, 8, 0, 0),   px(16, 16, 4, 4),   px(8, 8, 0, 0)},
    {px(0, 8, 8, 8),   px(0, 16, 16, 16),  px(0, 8, 8, 8),      // cyan
     px(0, 16, 16, 16), px(24, 32, 32, 32), px(0, 16, 16, 16),
     px(0, 8, 8, 8),   px(4, 16, 16, 16),  px(0, 8, 8, 8)},
    {px(8, 0, 8, 8),   px(16, 0, 16, 16),  px(8, 0, 8, 8),      // magenta
     px(16, 0, 16, 16), px(32, 24, 32, 32), px(16, 0, 16, 16),
     px(8, 0, 8, 8),   px(16, 4, 16, 16),  px(8, 0, 8, 8)},
    {px(8, 0, 0, 0),   px(16, 0, 0, 0),    px(8, 0, 0, 0),      // red
     px(16, 0, 0, 0),  px(32, 24, 24, 24), px(16, 0, 0, 0),
     px(8, 0, 0, 0),   px(16, 4, 4, 4),    px(8, 0, 0, 0)},
};
// clang-format on

static void check_count(const SwarmParams *p) {
    // Only the upper bound is checked; a count of 0 or below seeds, moves and draws no particle
    // because every loop runs zero times.
    if (p->count > MAX_PARTICLES) m_fatalerror("swarm count above 4096 particles");
}

// Zeroes the block, then seeds count / 2 pairs: particle i in the first cluster and particle h + i
// in the second, with the same velocity and colour. An odd count leaves its last particle at (0,
// 0), still, colour 0.
void *fx_swarm_init(void *params, Bitmap *, Bitmap *, int32_t) {
    const SwarmParams *p = (const SwarmParams *)params;
    check_count(p);
    SwarmState *st = (SwarmState *)m_alloc(sizeof(SwarmState));
    memset(st, 0, sizeof *st);
    st->p = *p;
    Particle *particles = st->particles;
    int32_t h = p->count / 2;
    for (int32_t i = 0; i < h; i++) {
        Particle &a = particles[i], &b = particles[h + i];
        a.x = 100.0f, a.y = 20.0f;
        b.x = 210.0f, b.y = 60.0f;
        // Velocities step by 1/16 from -1 to 0.9375: the low five bits of i give vx, the next five
        // give vy, and the colour changes every four particles. For i = 37: vx -0.6875, vy
        // -0.9375, colour 1. From i = 1024 on, the velocities repeat.
        a.vx = b.vx = (float)((double)(i & 31) * 0.0625 - 1.0);
        a.vy = b.vy = (float)((double)((i >> 5) & 31) * 0.0625 - 1.0);
        a.colour = b.colour = (i >> 2) & 3;
    }
    return st;
}

// Moves every particle one step towards the attractor, then, on a depth-18 target only, stamps
// each particle that fits.
void fx_swarm_render(void *handle, Bitmap *, Bitmap *, Bitmap *c, int32_t t, int32_t) {
    SwarmState *st = (SwarmState *)handle;
    const SwarmParams *p = &st->p;
    Particle *particles = st->particles;
    check_count(p);
    // t is rounded to float precision before the phases are computed in double.
    double tt = (double)(float)t;
    // 6.28e-6 is about 2π per million, so with t in microseconds freq counts cycles per second;
    // the attractor swings about (160, 64).
    float ax = (float)sin((double)p->freq_x * 6.28e-6 * tt) * p->amp_x + 160.0f;
    float ay = (float)cos((double)p->freq_y * 6.28e-6 * tt) * p->amp_y + 64.0f;
    float falloff = p->falloff, damping = p->damping;

    for (int32_t i = 0; i < p->count; i++) {
        Particle &q = particles[i];
        float dx = ax - q.x, dy = ay - q.y;
        float d2 = (dy * dy + dx * dx) * falloff;
        // A particle exactly on the attractor gets a fixed factor of 100000 instead of a division
        // by zero; as dx and dy are then 0, it gains no velocity.
        float s = d2 == 0.0f ? 100000.0f : 1.0f / d2;
        q.vx = q.vx + s * dx;
        q.vy = q.vy + s * dy;
        // Damping follows the pull, and the position moves by the damped velocity, one step per
        // render call.
        q.vx = q.vx * damping;
        q.vy = q.vy * damping;
        q.x = q.x + q.vx;
        q.y = q.y + q.vy;
    }

    // Other depths skip only the drawing; the particles have already moved.
    if (c->depth != 18) return;
    int32_t w = c->width;
    // Negative coordinates become large unsigned values and fail these tests.
    int32_t xmax = 2 * (w - 3), ymax = c->height - 2;
    uint32_t *pix = (uint32_t *)c->pixels;
    for (int32_t i = 0; i < p->count; i++) {
        const Particle &q = particles[i];
        int32_t xi = q_trunc(q.x) & 0xFFFF, yi = q_trunc(q.y) & 0xFFFF;
        if (!(xi < xmax && yi < ymax)) continue;
        // The top-left cell of the 3 x 3 stamp.
        uint32_t *d = pix + (ptrdiff_t)yi * w + (xi >> 1);
        const uint32_t *k = stamps[q.colour & 3];
        // Each row moves d down one target row and k on one stamp row.
        for (int r = 0; r < 3; r++, d += w, k += 3) {
            d[0] = pixel_add_clamp(d[0], k[0]);
            d[1] = pixel_add_clamp(d[1], k[1]);
            d[2] = pixel_add_clamp(d[2], k[2]);
        }
    }
}

void fx_swarm_done(void *handle) {
    m_free(handle);
}

// Every field is FX_CONSTANT; count's bounds 0..MAX_PARTICLES agree with check_count's upper
// limit.
static const FxField swarm_fields[] = {
    FX_FLOAT(SwarmParams, amp_x, 100, "horizontal swing of the attractor about x = 160",
             "half-pixels", "0..160", FX_CONSTANT),
    FX_FLOAT(SwarmParams, amp_y, 40, "vertical swing of the attractor about y = 64", "pixels",
             "0..64", FX_CONSTANT),
    FX_FLOAT(SwarmParams, freq_x, 0.3, "frequency of the horizontal swing", "cycles per second",
             "0..2", FX_CONSTANT),
    FX_FLOAT(SwarmParams, freq_y, 0.25, "frequency of the vertical swing", "cycles per second",
             "0..2", FX_CONSTANT),
    FX_FLOAT(SwarmParams, damping, 0.999, "velocity kept from frame to frame", "factor per frame",
             "0.99..1 (lower values brake the particles within a few frames, so they trail the "
             "attractor as two tight clumps)",
             FX_CONSTANT),
    FX_FLOAT(SwarmParams, falloff, 0.8,
             "how fast the pull weakens with the squared distance (the pull is 1 / (distance^2 x "
             "falloff))",
             "factor", "0.1..10", FX_CONSTANT),
    FX_INT(SwarmParams, count, 0, MAX_PARTICLES, 256, "number of particles", "particles",
           "2..4096, even", FX_CONSTANT),
};
static const FxParamType swarm_type = FX_PARAM_TYPE(SwarmParams, swarm_fields);

extern constinit const FxEntry fx_swarm = {
    .name = "swarm",
    .init = fx_swarm_init,
    .render = fx_swarm_render,
    .done = fx_swarm_done,
    .params = &swarm_type,
    .state_size = sizeof(SwarmState),
    .palette = 0,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {FX_UNUSED,
                FX_UNUSED,
                {"the target", true, FX_DEPTH_ANY, FX_ANY_SIZE,
                 "a target of depth 8 is left alone (the particles still move)", nullptr, nullptr}},
    .summary = "Particles pulled towards an attractor on a Lissajous path, damped, and stamped as "
               "glowing 3 x 3 blocks in four colours.",
    .target = "adds onto C with saturation; never clears it (clear it, or blur it in place for "
              "trails)",
    .notes = "The particles start in two clusters, about (50, 20) and (105, 60) in pixels; the "
             "motion is per frame, so it runs faster at "
             "higher frame rates. Particles off the target are not drawn.",
    .frame = {FX_FRAME_STATEFUL, FX_C_PIXELS, FX_C_PIXELS},
};
