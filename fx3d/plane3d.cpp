// plane3d.cpp: the 3D plane effect: the water map and the camera flight.
#include "plane3d.h"

#include "fx3d.h"
#include "platform/q_num.h"

#include <cstring>

// Written only by fx_plane3d_done and plane3d_reset and read only by fx_plane3d_init, so a record
// starts from the key of the last record to finish, not of the last one to start.
Plane3dKey plane3d_last_key;

// Puts the key back to zero, the show-start state in which the camera lies in the plane of the
// square.
void plane3d_reset() {
    plane3d_last_key = {};
}

// Corners listed in order round the square, all at z = 0 and centred on the origin.
const tVertex PLANE3D_CORNERS[4] = {
    {-3000, -3000, 0, 0}, {3000, -3000, 0, 0}, {3000, 3000, 0, 0}, {-3000, 3000, 0, 0}};
// Both faces share corners 0 and 2, splitting the square along that diagonal; their texture and
// palette pointers stay null here and are set on a per-frame copy in fx_plane3d_render.
const tFace PLANE3D_FACES[2] = {{0, 1, 2, nullptr, nullptr, 0, 0, 255, 0, 255, 255},
                                {0, 2, 3, nullptr, nullptr, 0, 0, 255, 255, 0, 255}};

// Checks A, then makes the record's handle: the flight starts from the last finished key and ends
// on the parsed params, and the eight beams get fresh positions, steps and countdowns from the
// shared generator.
void *fx_plane3d_init(void *params, Bitmap *a, Bitmap *, int32_t) {
    tInitSinus();
    // The map and its palette are worked as palette bytes.
    if (a->depth != 8) m_fatalerror("3D plane water map must be 8bit");
    // Entry 0 (bytes 0..3) becomes a copy of entry 1 (bytes 4..7).
    memcpy(a->palette, a->palette + 4, 4);
    if (a->width != 256 || a->height != 256) m_fatalerror("water check bitmaps");

    // The block is filled field by field, so every member is set here; camera stays zero until the
    // first render.
    Plane3dState *st = (Plane3dState *)m_alloc(sizeof(Plane3dState));
    st->from = plane3d_last_key;
    st->to = *(const Plane3dParams *)params;
    st->camera = {};

    // Each beam takes five steps of the shared generator from the current state and leaves the
    // state on the fifth, so the next beam, the rain and later records continue the same sequence.
    int32_t &rand_state = water_random.rand_state;
    for (BeamState &b : water_random.beams) {
        int32_t s0 = rand_state;
        int32_t s1 = lfsr16_step(s0), s2 = lfsr16_step(s1), s3 = lfsr16_step(s2);
        int32_t s4 = lfsr16_step(s3), s5 = lfsr16_step(s4);
        // The masks give a countdown 0..191 with bit 6 never set, x 0..255, y_offset a row 0..255
        // times the 256-byte row, and steps -8..7 for dx and for dy_offset in rows.
        b.countdown = s1 & 0xBF;
        b.x = s2 & 0xFF;
        b.y_offset = ((s0 >> 5) & 0xFF) * 256;
        b.dx = (s4 & 0xF) - 8;
        b.dy_offset = ((s5 & 0xF) - 8) * 256;
        rand_state = s5;
    }
    return st;
}

// One block of SMOOTH_BLOCK columns: t[0] is the sum carried in from the left.
// Fixed-size, alias-free loops let the compiler vectorise them.
constexpr int SMOOTH_BLOCK = 32;
// All 32 bytes of row and below are read before any is written, so the update uses old values; t
// holds 33 running sums, and int16 is enough since two signed bytes sum to -256..254.
static inline void smooth_block(uint8_t *row, const uint8_t *below, int16_t *t) {
    for (int k = 0; k < SMOOTH_BLOCK; k++) t[k + 1] = (int16_t)((int8_t)row[k] + (int8_t)below[k]);
    // Column k averages its sum with column k - 1's: sums 160 and 40 give (160 + 40) >> 2 = 50;
    // the shift floors, so a total of -1 gives -1.
    for (int k = 0; k < SMOOTH_BLOCK; k++) row[k] = (uint8_t)((t[k + 1] + t[k]) >> 2);
    // The block's last sum becomes the left neighbour of the next block.
    t[0] = t[SMOOTH_BLOCK];
}

// Rows run top to bottom and row r reads only rows r and r + 1, so row r + 1 is still unchanged
// when row r uses it; this order is what lets the pass work in place.
void water_smooth(uint8_t *map, int32_t w, int32_t h) {
    // Row 0 is zeroed; the loop never reads it.
    memset(map, 0, (size_t)w);
    // new(r, k) = floor((old(r, k) + old(r + 1, k + 1) + old(r, k - 1) + old(r + 1, k)) / 4):
    // per column the sum s = old(r, k) + old(r + 1, k + 1), and new = (s + previous s) >> 2.
    for (int64_t r = 1; r <= (int64_t)h - 2; r++) {
        uint8_t *row = map + r * w;
        const uint8_t *below = row + w + 1;
        // The very last sum would read the byte past the map; it reads 0.
        int64_t n = r == (int64_t)h - 2 && w > 0 ? (int64_t)w - 1 : w;
        int16_t t[SMOOTH_BLOCK + 1];
        // Column 0 has no left neighbour, so its previous sum is 0.
        t[0] = 0;
        int64_t k = 0;
        // Whole blocks come first; fewer than 32 remaining columns go through the scalar loop,
        // starting from the carried sum.
        for (; k + SMOOTH_BLOCK <= n; k += SMOOTH_BLOCK) smooth_block(row + k, below + k, t);
        int32_t prev = t[0];
        for (; k < n; k++) {
            int32_t s = (int8_t)row[k] + (int8_t)below[k];
            row[k] = (uint8_t)((s + prev) >> 2);
            prev = s;
        }
        // Last row only: its own byte plus 0 for the byte past the map, averaged with the previous
        // sum.
        if (n < w) row[n] = (uint8_t)(((int8_t)row[n] + prev) >> 2);
    }
    // Row h - 1 is zeroed only after serving as the row below for row h - 2.
    memset(map + ((int64_t)h - 1) * w, 0, (size_t)w);
}

// Sparkles, the eight spots, then one in-place smoothing pass that also
// drifts the map up by half a row; rows 0 and 255 end up 0.
static void water_frame(uint8_t *map) {
    // These states live in water_random, so the sparkles carry on from frame to frame and from
    // record to record.
    int32_t &noise_pos = water_random.noise_pos, &noise_val = water_random.noise_val;
    int32_t &rand_state = water_random.rand_state;
    // 200..455 sparkles, the count taken from the position before this frame's steps.
    int32_t n = (noise_pos & 0xFF) + 200;
    for (int32_t i = 0; i < n; i++) {
        noise_pos = lfsr16_step(noise_pos);
        noise_val = lfsr16_step(noise_val);
        map[noise_pos] = (uint8_t)noise_val;
    }

    // Nine byte offsets about the spot: three columns on its row, three on the row below, and the
    // row above reaching left; every index wraps within the 65,536-byte map.
    static const int32_t stamp[9] = {0, 1, 2, 256, 257, 258, -256, -257, -258};
    for (BeamState &b : water_random.beams) {
        // The spot is stamped where the beam stood before this frame's move.
        int32_t p = q_add(b.x, b.y_offset) & 0xFFFF;
        b.countdown = q_sub(b.countdown, 1);
        // On reaching 0 the beam turns: three generator steps give new steps -8..7 and a countdown
        // of 7..38 frames.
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

// Moves the water one frame on in A, clears C, then draws the square seen from the camera
// interpolated between the record's start and end keys.
void fx_plane3d_render(void *handle, Bitmap *a, Bitmap *, Bitmap *target, int32_t t,
                       int32_t duration) {
    Plane3dState *st = (Plane3dState *)handle;
    if (target->width < 0 || target->height < 1) m_fatalerror("3D plane target too small");
    if (target->height > T_MAX_ROWS) m_fatalerror("3D plane target taller than 1024 rows");
    // Fraction of the record elapsed, 0 at its start and 1 at its end.
    float w = (float)((double)t / (double)duration);

    // A changes every frame whatever the camera sees, so the water keeps moving.
    water_frame(a->pixels);

    int32_t width = target->width, height = target->height;
    tWin win;
    win.xlimit = width + 1;
    win.height = height;
    // The projection centre is the middle of the target.
    win.xcenter = width / 2;
    win.ycenter = height / 2;
    win.pixels = target->pixels;
    // A depth-18 pixel is four bytes, so the whole buffer is cleared and rows are width * 4 bytes
    // apart; no palette is copied.
    if (target->depth == 18) {
        memset(target->pixels, 0, (size_t)width * (size_t)height * 4);
        win.pitch = width * 4;
    } else {
        // 256 entries of four bytes: C takes A's palette, including the entry 0 copied in init.
        memcpy(target->palette, a->palette, 1024);
        // Whole words only: a pixel count that is not a multiple of 4 leaves its tail.
        memset(target->pixels, 0, ((size_t)width * (size_t)height / 4) * 4);
        win.pitch = width;
    }

    const Plane3dParams &to = st->to;
    const Plane3dKey &from = st->from;
    Plane3dKey &cam = st->camera;
    // Linear interpolation: from.pos.x 0, to.pos_x 2000 and w 0.25 give x 500.
    cam.pos.x = w * (to.pos_x - from.pos.x) + from.pos.x;
    cam.pos.y = w * (to.pos_y - from.pos.y) + from.pos.y;
    cam.pos.z = w * (to.pos_z - from.pos.z) + from.pos.z;
    // Angles interpolate in float and truncate to whole 1/4096 turns.
    cam.ax = q_trunc(w * (to.angle_x - (float)from.ax) + (float)from.ax);
    cam.ay = q_trunc(w * (to.angle_y - (float)from.ay) + (float)from.ay);
    cam.az = q_trunc(w * (to.angle_z - (float)from.az) + (float)from.az);

    // The square, built afresh each frame so the state holds no pointers.
    tVertex vertices[4], transformed[4];
    tFace faces[2];
    memcpy(vertices, PLANE3D_CORNERS, sizeof vertices);
    memcpy(faces, PLANE3D_FACES, sizeof faces);
    // Both faces sample A as water_frame has just left it.
    for (tFace &f : faces) f.texture = a->pixels, f.palette = a->palette;
    tObject square{vertices, 4, transformed, 0.0f, 0.0f, 0.0f, 2, faces, {}};

    // The matrix is built from the camera angles before the object is computed from the camera
    // position; both faces are then drawn from the transformed corners.
    tInitMatrix(cam.ax, cam.ay, cam.az, square.matrix);
    tCalcObject(&square, cam.pos);
    tDrawFace(&faces[0], transformed, &win);
    tDrawFace(&faces[1], transformed, &win);
}

// Hands on the record's target key, angles truncated as in render, not st->camera, so the next
// flight starts there even if this one never reached it; then frees the handle.
void fx_plane3d_done(void *handle) {
    const Plane3dParams &to = ((Plane3dState *)handle)->to;
    plane3d_last_key = {{to.pos_x, to.pos_y, to.pos_z},
                        q_trunc(to.angle_x),
                        q_trunc(to.angle_y),
                        q_trunc(to.angle_z)};
    m_free(handle);
}

static const FxField plane3d_fields[] = {
    FX_FLOAT(Plane3dParams, pos_x, 2000,
             "camera x at the end of the record (the square spans -3000..3000)", "world units",
             "-6000..6000", FX_TO_END),
    FX_FLOAT(Plane3dParams, pos_y, 2000, "camera y at the end of the record", "world units",
             "-6000..6000", FX_TO_END),
    FX_FLOAT(Plane3dParams, pos_z, -12408,
             "camera z at the end of the record: its height over the square, negative above it",
             "world units", "-15000..-100", FX_TO_END),
    FX_FLOAT(Plane3dParams, angle_x, -144, "camera angle about x at the end of the record",
             "1/4096 turns", "-4096..4096", FX_TO_END),
    FX_FLOAT(Plane3dParams, angle_y, 48, "camera angle about y at the end of the record",
             "1/4096 turns", "-4096..4096", FX_TO_END),
    FX_FLOAT(Plane3dParams, angle_z, 468, "camera angle about z at the end of the record",
             "1/4096 turns", "-4096..4096", FX_TO_END),
};
static const FxParamType plane3d_type = FX_PARAM_TYPE(Plane3dParams, plane3d_fields);

// The bitmap rules carry the same messages as the m_fatalerror calls in init and render.
extern constinit const FxEntry fx_plane3d = {
    .name = "plane3d",
    .init = fx_plane3d_init,
    .render = fx_plane3d_render,
    .done = fx_plane3d_done,
    .params = &plane3d_type,
    .state_size = sizeof(Plane3dState),
    .palette = FX_NEEDS_A,
    .timing_row = 6,
    .timing_label = "3D plane",
    .bitmaps =
        {{"the water map, worked in place every frame", true, FX_DEPTH8, FX_SIZE(256, 256), nullptr,
          "water check bitmaps", "3D plane water map must be 8bit"},
         FX_UNUSED,
         {"the target",
          true,
          FX_DEPTH_ANY,
          {FX_SIDE_ANY, 0},
          {FX_SIDE_AT_MOST, T_MAX_ROWS},
          "at least 1 row; the square is drawn one byte a pixel, so a direct-colour target "
          "shows only a smear in its left quarter: draw into a palette work bitmap and bring "
          "it into the frame with dummy or fademask",
          "3D plane target taller than 1024 rows",
          nullptr}},
    .summary = "Flies a camera over a large square textured with a moving water map: sparkles, "
               "eight wandering spots and a smoothing pass every frame.",
    .target = "clears C, then draws the square; a depth-8 target gets A's palette",
    .notes =
        "The water map (A's pixels) is smoothed in place every frame and keeps its state "
        "from record to record; when the record becomes current, palette entry 0 of A "
        "becomes a copy of entry 1. The camera flies from the key the last finished 3D "
        "plane record ended on to this record's key. At show start that key is zero: the camera "
        "rests in the plane of the square and nothing is drawn until it rises, so a show "
        "that starts with the plane flies a first record nobody sees (into a bitmap not shown) "
        "up to where the visible flight begins. The water and "
        "the rain draw from one random generator.",
    .covers = FX_NEEDS_C,
    .gives_palette = FX_NEEDS_C,
    .frame = {FX_FRAME_STATEFUL, FX_A_PIXELS | FX_A_PALETTE,
              FX_A_PIXELS | FX_C_PIXELS | FX_C_PALETTE, 0, FX_COVERS_ALL, FX_A_PALETTE},
};
