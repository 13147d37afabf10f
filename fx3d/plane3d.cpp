// plane3d.cpp: the 3D plane effect: the water map and the camera flight.
#include "plane3d.h"

#include "core/params.h"
#include "fx3d.h"
#include "platform/q_num.h"
#include "tface.h"

#include <cstring>

BeamState beams[8];
int32_t rand_state = 47;
int32_t noise_pos = 7;
int32_t noise_val = 76;

tVector Pos, oPos;
int32_t wx, wy, wz, owx, owy, owz;
tObject *TestO;
int32_t tBpp;

void *fx_plane3d_init(void *params, Bitmap *a, Bitmap *, int32_t) {
    tInitSinus();
    // The map and its palette are worked as palette bytes.
    if (a->depth != 8) m_fatalerror("3D plane water map must be 8bit");
    memcpy(a->palette, a->palette + 4, 4);
    TestO = GetObject(2, 4, 0.0f, 0.0f, 0.0f);
    if (a->width != 256 || a->height != 256) m_fatalerror("water check bitmaps");

    static const float corners[4][2] = {{-3000, -3000}, {3000, -3000}, {3000, 3000}, {-3000, 3000}};
    for (int i = 0; i < 4; i++) TestO->vertices[i] = {corners[i][0], corners[i][1], 0.0f, 0};
    TestO->faces[0] = {0, 1, 2, a->pixels, a->palette, 0, 0, 255, 0, 255, 255};
    TestO->faces[1] = {0, 2, 3, a->pixels, a->palette, 0, 0, 255, 255, 0, 255};

    for (BeamState &b : beams) {
        int32_t s0 = rand_state;
        int32_t s1 = lfsr16_step(s0), s2 = lfsr16_step(s1), s3 = lfsr16_step(s2);
        int32_t s4 = lfsr16_step(s3), s5 = lfsr16_step(s4);
        b.countdown = s1 & 0xBF;
        b.x = s2 & 0xFF;
        b.y_offset = ((s0 >> 5) & 0xFF) * 256;
        b.dx = (s4 & 0xF) - 8;
        b.dy_offset = ((s5 & 0xF) - 8) * 256;
        rand_state = s5;
    }
    return params;
}

// One block of SMOOTH_BLOCK columns: t[0] is the sum carried in from the left.
// Fixed-size, alias-free loops let the compiler vectorise them.
constexpr int SMOOTH_BLOCK = 32;
static inline void smooth_block(uint8_t *row, const uint8_t *below, int16_t *t) {
    for (int k = 0; k < SMOOTH_BLOCK; k++) t[k + 1] = (int16_t)((int8_t)row[k] + (int8_t)below[k]);
    for (int k = 0; k < SMOOTH_BLOCK; k++) row[k] = (uint8_t)((t[k + 1] + t[k]) >> 2);
    t[0] = t[SMOOTH_BLOCK];
}

void water_smooth(uint8_t *map, int32_t w, int32_t h) {
    memset(map, 0, (size_t)w);
    // new(r, k) = floor((old(r, k) + old(r + 1, k + 1) + old(r, k - 1) + old(r + 1, k)) / 4):
    // per column the sum s = old(r, k) + old(r + 1, k + 1), and new = (s + previous s) >> 2.
    for (int64_t r = 1; r <= (int64_t)h - 2; r++) {
        uint8_t *row = map + r * w;
        const uint8_t *below = row + w + 1;
        // The very last sum would read the byte past the map; it reads 0.
        int64_t n = r == (int64_t)h - 2 && w > 0 ? (int64_t)w - 1 : w;
        int16_t t[SMOOTH_BLOCK + 1];
        t[0] = 0;
        int64_t k = 0;
        for (; k + SMOOTH_BLOCK <= n; k += SMOOTH_BLOCK) smooth_block(row + k, below + k, t);
        int32_t prev = t[0];
        for (; k < n; k++) {
            int32_t s = (int8_t)row[k] + (int8_t)below[k];
            row[k] = (uint8_t)((s + prev) >> 2);
            prev = s;
        }
        if (n < w) row[n] = (uint8_t)(((int8_t)row[n] + prev) >> 2);
    }
    memset(map + ((int64_t)h - 1) * w, 0, (size_t)w);
}

// Sparkles, the eight spots, then one in-place smoothing pass that also
// drifts the map up by half a row; rows 0 and 255 end up 0.
static void water_frame(uint8_t *map) {
    int32_t n = (noise_pos & 0xFF) + 200;
    for (int32_t i = 0; i < n; i++) {
        noise_pos = lfsr16_step(noise_pos);
        noise_val = lfsr16_step(noise_val);
        map[noise_pos] = (uint8_t)noise_val;
    }

    static const int32_t stamp[9] = {0, 1, 2, 256, 257, 258, -256, -257, -258};
    for (BeamState &b : beams) {
        int32_t p = q_add(b.x, b.y_offset) & 0xFFFF;
        b.countdown = q_sub(b.countdown, 1);
        if (b.countdown == 0) {
            int32_t t1 = lfsr16_step(rand_state), t2 = lfsr16_step(t1), t3 = lfsr16_step(t2);
            rand_state = t3;
            b.dx = (t2 & 0xF) - 8;
            b.dy_offset = ((t3 & 0xF) - 8) * 256;
            b.countdown = (t1 & 0x1F) + 7;
        }
        for (int32_t k : stamp) map[(p + k) & 0xFFFF] = 255;
        b.x = q_add(b.x, b.dx);
        b.y_offset = q_add(b.y_offset, b.dy_offset);
    }

    water_smooth(map, 256, 256);
}

void fx_plane3d_render(void *handle, Bitmap *a, Bitmap *, Bitmap *target, int32_t t,
                       int32_t duration) {
    const Plane3dParams *pp = (const Plane3dParams *)handle;
    if (target->width < 0 || target->height < 1) m_fatalerror("3D plane target too small");
    if (target->height > T_MAX_ROWS) m_fatalerror("3D plane target taller than 1024 rows");
    float w = (float)((double)t / (double)duration);

    water_frame(a->pixels);

    int32_t width = target->width, height = target->height;
    Win.xlimit = width + 1;
    Win.height = height;
    Win.xcenter = width / 2;
    Win.ycenter = height / 2;
    Win.pixels = target->pixels;
    if (target->depth == 18) {
        tBpp = 24;
        memset(target->pixels, 0, (size_t)width * (size_t)height * 4);
        Win.pitch = width * 4;
    } else {
        tBpp = 8;
        memcpy(target->palette, a->palette, 1024);
        // Whole words only: a pixel count that is not a multiple of 4 leaves its tail.
        memset(target->pixels, 0, ((size_t)width * (size_t)height / 4) * 4);
        Win.pitch = width;
    }

    Pos.x = w * (pp->pos_x - oPos.x) + oPos.x;
    Pos.y = w * (pp->pos_y - oPos.y) + oPos.y;
    Pos.z = w * (pp->pos_z - oPos.z) + oPos.z;
    wx = q_trunc(w * (pp->angle_x - (float)owx) + (float)owx);
    wy = q_trunc(w * (pp->angle_y - (float)owy) + (float)owy);
    wz = q_trunc(w * (pp->angle_z - (float)owz) + (float)owz);

    tInitMatrix(wx, wy, wz, TestO->matrix);
    tCalcObject(TestO, Pos);
    tDrawFace(&TestO->faces[0], TestO->transformed, &Win);
    tDrawFace(&TestO->faces[1], TestO->transformed, &Win);
}

void fx_plane3d_done(void *handle) {
    const Plane3dParams *pp = (const Plane3dParams *)handle;
    FreeObject(TestO);
    TestO = nullptr;
    owx = q_trunc(pp->angle_x);
    owy = q_trunc(pp->angle_y);
    owz = q_trunc(pp->angle_z);
    oPos = {pp->pos_x, pp->pos_y, pp->pos_z};
}
