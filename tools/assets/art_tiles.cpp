// art_tiles.cpp: seamless background patterns and sphere tiles.
#include "art_tiles.h"

#include "canvas.h"
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace {

const float TAU = 6.28318531f;

// Two gradients per family: the main ramp from dark to light and an accent ramp.
Gradient family_ramp(Family f, bool accent) {
    switch (f) {
    case FAM_AMBER:
        return accent ? Gradient{{0, rgb(0x100404)},
                                 {0.5f, rgb(0x8A2010)},
                                 {0.8f, rgb(0xF07030)},
                                 {1, rgb(0xFFE0B0)}}
                      : Gradient{{0, rgb(0x0C0600)},
                                 {0.35f, rgb(0x5A2A05)},
                                 {0.65f, rgb(0xD07A10)},
                                 {0.85f, rgb(0xFFC040)},
                                 {1, rgb(0xFFF4C8)}};
    case FAM_MAGENTA:
        return accent ? Gradient{{0, rgb(0x080018)},
                                 {0.5f, rgb(0x3A1888)},
                                 {0.8f, rgb(0x8860F0)},
                                 {1, rgb(0xE8D8FF)}}
                      : Gradient{{0, rgb(0x0A0010)},
                                 {0.35f, rgb(0x4A0860)},
                                 {0.65f, rgb(0xC02890)},
                                 {0.85f, rgb(0xFF80C0)},
                                 {1, rgb(0xFFE8F4)}};
    case FAM_CYAN:
        return accent ? Gradient{{0, rgb(0x000818)},
                                 {0.5f, rgb(0x0840A0)},
                                 {0.8f, rgb(0x30A0FF)},
                                 {1, rgb(0xE0F4FF)}}
                      : Gradient{{0, rgb(0x000A10)},
                                 {0.35f, rgb(0x004058)},
                                 {0.65f, rgb(0x00A0B0)},
                                 {0.85f, rgb(0x60F0E0)},
                                 {1, rgb(0xE8FFFF)}};
    case FAM_GREEN:
        return accent ? Gradient{{0, rgb(0x081000)},
                                 {0.5f, rgb(0x506010)},
                                 {0.8f, rgb(0xD0D040)},
                                 {1, rgb(0xFFFFD8)}}
                      : Gradient{{0, rgb(0x020A02)},
                                 {0.35f, rgb(0x104A18)},
                                 {0.65f, rgb(0x40A830)},
                                 {0.85f, rgb(0xA8F050)},
                                 {1, rgb(0xF0FFD8)}};
    case FAM_NIGHT:
        return accent ? Gradient{{0, rgb(0x0A0018)},
                                 {0.5f, rgb(0x401878)},
                                 {0.8f, rgb(0xA060E0)},
                                 {1, rgb(0xF0E0FF)}}
                      : Gradient{{0, rgb(0x020014)},
                                 {0.35f, rgb(0x101870)},
                                 {0.65f, rgb(0x3050D0)},
                                 {0.85f, rgb(0x8098FF)},
                                 {1, rgb(0xE8ECFF)}};
    case FAM_SKY:
        return accent ? Gradient{{0, rgb(0x102050)},
                                 {0.5f, rgb(0x6050A0)},
                                 {0.8f, rgb(0xF0A0B0)},
                                 {1, rgb(0xFFF0E8)}}
                      : Gradient{{0, rgb(0x0C2A66)},
                                 {0.35f, rgb(0x1E5CB0)},
                                 {0.65f, rgb(0x48A8E8)},
                                 {0.85f, rgb(0x9CDCFF)},
                                 {1, rgb(0xF0FAFF)}};
    case FAM_FIRE:
        return accent ? Gradient{{0, rgb(0x100008)},
                                 {0.5f, rgb(0x800830)},
                                 {0.8f, rgb(0xF04060)},
                                 {1, rgb(0xFFE0E0)}}
                      : Gradient{{0, rgb(0x140000)},
                                 {0.35f, rgb(0x780800)},
                                 {0.65f, rgb(0xE04000)},
                                 {0.85f, rgb(0xFFB020)},
                                 {1, rgb(0xFFFFB0)}};
    default:
        return accent ? Gradient{{0, rgb(0x080808)},
                                 {0.5f, rgb(0x484040)},
                                 {0.8f, rgb(0xA09088)},
                                 {1, rgb(0xF8F0E8)}}
                      : Gradient{{0, rgb(0x04060A)},
                                 {0.4f, rgb(0x283448)},
                                 {0.75f, rgb(0x7890B0)},
                                 {1, rgb(0xE8F0FF)}};
    }
}

// Distance on the 128-pixel torus.
float tdist(float a, float b) {
    float d = std::fabs(a - b);
    return std::min(d, 128.0f - d);
}

struct Sample {
    float t;      // position on the main ramp
    float accent; // 0..1 share of the accent ramp
};

// One pattern sample at (x, y) in pixels, seamless with period 128.
Sample pattern(int style, float x, float y, uint32_t seed) {
    float u = x / 128.0f, v = y / 128.0f;
    switch (style) {
    case 0: { // plasma
        float s = std::sin(TAU * 2 * u) + std::sin(TAU * 3 * v) + std::sin(TAU * (u + v)) +
                  std::sin(TAU * (2 * u - 3 * v) + 4 * tile_fbm(u * 4, v * 4, 4, 2, seed));
        return {0.5f + s * 0.125f, 0.5f + 0.5f * std::sin(TAU * (u - v))};
    }
    case 1: { // rings around a 2 x 2 lattice of centres
        float dx = std::fmod(x + 128, 64.0f) - 32, dy = std::fmod(y + 128, 64.0f) - 32;
        float r = std::sqrt(dx * dx + dy * dy);
        float ring = 0.5f + 0.5f * std::cos(r * TAU / 10.0f);
        float fall = std::exp(-r / 40.0f);
        return {ring * (0.35f + 0.65f * fall), clamp01(r / 45.0f)};
    }
    case 2: { // bevelled checker
        float cx = std::fmod(x, 32.0f), cy = std::fmod(y, 32.0f);
        int parity = ((int)(x / 32) + (int)(y / 32)) & 1;
        float e = std::min({cx, cy, 32 - cx, 32 - cy});
        float light = 0;
        if (e < 4) light = (cx < 4 || cy < 4) && (std::min(cx, cy) == e) ? 0.25f : -0.25f;
        float base = parity ? 0.62f : 0.3f;
        return {base + light, (float)parity};
    }
    case 3: { // marble veins
        float n = tile_fbm(u * 4, v * 4, 4, 5, seed);
        float s = std::sin(TAU * (u * 2 + v) + 9 * n);
        return {0.15f + 0.8f * std::pow(1 - std::fabs(s), 3.0f), n};
    }
    case 4: { // cells with bright seams
        Cell c = tile_cells(u * 6, v * 6, 6, seed);
        float seam = 1 - smooth(0.0f, 0.12f, c.f2 - c.f1);
        float shade = (float)(c.id & 255) / 255.0f;
        return {0.2f + 0.4f * shade * (1 - c.f1 * 0.8f) + 0.55f * seam, shade > 0.7f ? 1.0f : 0.0f};
    }
    case 5: { // truchet tubes
        int cx = (int)(x / 16), cy = (int)(y / 16);
        float fx = x - cx * 16.0f, fy = y - cy * 16.0f;
        if (hash3(cx & 7, cy & 7, seed) & 1) fx = 16 - fx;
        float d1 = std::fabs(std::sqrt(fx * fx + fy * fy) - 8);
        float d2 = std::fabs(std::sqrt((16 - fx) * (16 - fx) + (16 - fy) * (16 - fy)) - 8);
        float d = std::min(d1, d2);
        float tube = std::sqrt(clamp01(1 - (d / 3.5f) * (d / 3.5f)));
        return {0.08f + 0.9f * tube, d1 < d2 ? 1.0f : 0.0f};
    }
    case 6: { // wavy diagonal bands
        float s = std::sin(TAU * ((u + v) * 4 + 0.3f * std::sin(TAU * 2 * v)));
        float hi = std::pow(0.5f + 0.5f * s, 4.0f);
        return {0.15f + 0.8f * hi, 0.5f + 0.5f * std::sin(TAU * (u - v) * 2)};
    }
    case 7: { // basket weave
        int cx = (int)(x / 16), cy = (int)(y / 16);
        float fx = std::fmod(x, 16.0f), fy = std::fmod(y, 16.0f);
        bool horiz = ((cx + cy) & 1) == 0;
        float across = horiz ? fy : fx, along = horiz ? fx : fy;
        float strand = std::fmod(across, 5.33f) / 5.33f;
        float round = std::sin(strand * TAU / 2);
        float dip = 0.75f + 0.25f * std::sin(along / 16 * TAU / 2);
        return {0.1f + 0.8f * round * dip, horiz ? 0.0f : 1.0f};
    }
    case 8: { // starry sky
        float n = tile_fbm(u * 4, v * 4, 4, 4, seed);
        float t = 0.12f + 0.7f * n * n;
        Cell c = tile_cells(u * 16, v * 16, 16, seed + 5);
        if ((c.id & 1) == 0) {
            float star = std::exp(-c.f1 * c.f1 * 120.0f);
            t += 0.95f * star;
        }
        return {std::min(t, 1.0f), n};
    }
    case 9: { // bricks
        int row = (int)(y / 16);
        float bx = std::fmod(x + (row & 1) * 16.0f, 32.0f), by = std::fmod(y, 16.0f);
        float mortar = std::min({bx, 32 - bx, by, 16 - by});
        float face = smooth(0.5f, 2.5f, mortar);
        uint32_t id = hash3(((int)((x + (row & 1) * 16) / 32)) & 3, row & 7, seed);
        float tone = 0.45f + 0.3f * (float)(id & 255) / 255.0f;
        float grain = tile_fbm(u * 16, v * 16, 16, 2, seed) * 0.2f;
        return {0.08f + face * (tone + grain), (id >> 8 & 3) == 0 ? 1.0f : 0.0f};
    }
    case 10: { // scales
        float t = 0.05f, acc = 0;
        int row = (int)std::floor(y / 8);
        for (int r = row + 1; r >= row - 1; r--) { // upper rows overlap lower ones
            float off = (r & 1) ? 8.0f : 0.0f;
            float cy = (float)r * 8;
            float cx = std::round((x - off) / 16) * 16 + off;
            float dx = x - cx, dy = y - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d < 11 && dy > -2) {
                t = 0.25f + 0.65f * (1 - d / 11) * (0.6f + 0.4f * (dy / 11)) +
                    (d > 9.5f ? 0.3f : 0);
                acc = (float)(r & 1);
            }
        }
        return {std::min(t, 1.0f), acc};
    }
    case 11: { // diamonds
        float fx = std::fmod(x, 32.0f) - 16, fy = std::fmod(y, 32.0f) - 16;
        float d = std::fabs(fx) + std::fabs(fy);
        float band = 0.5f + 0.5f * std::cos(d * TAU / 8);
        return {0.1f + 0.8f * band * (1 - d / 40), d < 8 ? 1.0f : 0.0f};
    }
    case 12: { // interference of three sources
        const float px[3] = {20, 84, 52}, py[3] = {30, 50, 100};
        float s = 0;
        for (int i = 0; i < 3; i++) {
            float dx = tdist(x, px[i]), dy = tdist(y, py[i]);
            s += std::cos(std::sqrt(dx * dx + dy * dy) * TAU / 14.0f);
        }
        return {0.5f + s / 6.0f, 0.5f + s / 6.0f > 0.6f ? 1.0f : 0.0f};
    }
    default: { // contour map
        float n = tile_fbm(u * 3, v * 3, 3, 5, seed);
        float lines = std::fabs(std::fmod(n * 12, 1.0f) - 0.5f) * 2;
        float contour = smooth(0.75f, 0.95f, lines);
        return {0.1f + 0.6f * n + 0.35f * contour, n > 0.55f ? 1.0f : 0.0f};
    }
    }
}

} // namespace

Picture tile_background(int style, Family family, uint32_t seed) {
    Gradient main = family_ramp(family, false), accent = family_ramp(family, true);
    Canvas c(128, 128);
    const float offs[2] = {0.25f, 0.75f};
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            V3 sum{0, 0, 0};
            for (float oy : offs)
                for (float ox : offs) {
                    Sample s = pattern(style, (float)x + ox, (float)y + oy, seed);
                    float t = clamp01(s.t);
                    sum =
                        sum + mix(gradient(main, t), gradient(accent, t), clamp01(s.accent) * 0.6f);
                }
            c.at(x, y) = sum * 0.25f;
        }
    return quantize(c);
}

// How far from tile 0's centre the balls section's spin samples it (66 texels
// at most), with a margin.
static const float kSpinReach = 70;

Picture tile_balls(int variant) {
    struct Ball {
        float x, y, r;
    };
    std::vector<Ball> balls;
    V3 body, back, floor{0, 0, 0};
    // The balls section spins tile 0 and subtracts it (colours wrap around) from
    // the frame the tiles fill at 0.6 brightness, tile 0 among them at the same
    // palette level as the spun copy. Wherever tile 0 is most of the background
    // (about 126-128 s and 132-134 s), any texel of it the spin reaches would be
    // subtracted from less than itself and wrap into stray bright colour. So
    // every texel within kSpinReach of the tile's centre (all the spin ever
    // samples while the section's palette level is above zero) stays black, and
    // tile 0's one sphere sits on the corners, where it shows only as a
    // background tile. The other tiles keep a grey ground of at least 25 in each
    // channel, so they never tile to black holes.
    const V3 ground{25.5f / 63, 25.5f / 63, 25.5f / 63};
    switch (variant) {
    case 0:
        balls.push_back({0, 0, 18});
        body = rgb(0xB070E0);
        back = rgb(0x000000);
        break;
    case 1: // staggered rows
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++)
                balls.push_back({16.0f + 32 * i + (j & 1) * 16, 16.0f + 32 * j, 13});
        body = rgb(0x40A8FF);
        back = rgb(0x707080);
        floor = ground;
        break;
    case 2: // one big sphere with small ones in the corners
        balls.push_back({64, 64, 40});
        balls.push_back({0, 0, 18});
        // Also rotozoomed and added over the whole frame under the long
        // scroller's words (50-70 s): a darker ground (16) than the others, or
        // the frame washes out pale behind the words.
        body = rgb(0xF0A030);
        back = rgb(0x504A4A);
        floor = V3{16.0f / 63, 16.0f / 63, 16.0f / 63};
        break;
    default: // a grid of four by four
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) balls.push_back({16.0f + 32 * i, 16.0f + 32 * j, 11});
        body = rgb(0x60E050);
        back = rgb(0x707870);
        floor = ground;
        break;
    }
    const float lx = -0.45f, ly = -0.55f, lz = 0.70f; // light from the top left, in front
    Canvas c(128, 128);
    const float offs[3] = {1 / 6.0f, 0.5f, 5 / 6.0f};
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            V3 sum{0, 0, 0};
            for (float oy : offs)
                for (float ox : offs) {
                    float px = (float)x + ox, py = (float)y + oy;
                    V3 col = back * (0.6f + 0.4f * (float)(((int)(px / 8) + (int)(py / 8)) & 1));
                    float best_z = -1;
                    for (const Ball &b : balls)
                        for (int wy = -1; wy <= 1; wy++)
                            for (int wx = -1; wx <= 1; wx++) {
                                float dx = px - (b.x + 128.0f * wx), dy = py - (b.y + 128.0f * wy);
                                if (std::fabs(dx) > 1.7f * b.r || std::fabs(dy) > 1.7f * b.r)
                                    continue;
                                // soft shadow to the lower right
                                float sx = dx - b.r * 0.25f, sy = dy - b.r * 0.3f;
                                float sd = std::sqrt(sx * sx + sy * sy) / b.r;
                                if (sd < 1.3f && best_z < 0)
                                    col = col * (0.45f + 0.55f * smooth(0.8f, 1.3f, sd));
                                float d2 = (dx * dx + dy * dy) / (b.r * b.r);
                                if (d2 >= 1) continue;
                                float nz = std::sqrt(1 - d2), nx = dx / b.r, ny = dy / b.r;
                                if (nz * b.r < best_z) continue;
                                best_z = nz * b.r;
                                float diff = std::max(0.0f, nx * lx + ny * ly + nz * lz);
                                float rz = 2 * diff * nz - lz; // reflection towards the viewer
                                float shine = std::pow(std::max(0.0f, rz), 28.0f);
                                float rim = std::pow(1 - nz, 3.0f);
                                col = body * (0.12f + 0.85f * diff) + V3{1, 1, 1} * (0.9f * shine) +
                                      mix(body, V3{1, 1, 1}, 0.5f) * (0.35f * rim);
                            }
                    col = V3{std::max(col.r, floor.r), std::max(col.g, floor.g),
                             std::max(col.b, floor.b)};
                    if (variant == 0 && std::hypot(px - 64, py - 64) < kSpinReach)
                        col = V3{0, 0, 0};
                    sum = sum + col;
                }
            c.at(x, y) = sum * (1.0f / 9.0f);
        }
    return quantize(c);
}
