// art_maps.cpp: detailed seamless 256 x 256 pictures and the water map.
#include "art_maps.h"

#include "canvas.h"
#include "lettering.h"
#include "noise.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const float TAU = 6.28318531f;

float wrapd(float d) { // signed distance on the 256-pixel torus
    d = std::fmod(d + 128.0f + 2560.0f, 256.0f) - 128.0f;
    return d;
}

V3 mandala_at(float dx, float dy, float scale) {
    float r = std::sqrt(dx * dx + dy * dy) / scale, a = std::atan2(dy, dx);
    float fold = std::fabs(std::fmod(a * 12 / TAU + 120.5f, 1.0f) - 0.5f); // 0 on the spokes
    V3 col{0, 0, 0};
    // petals
    float petal = 58 + 28 * std::cos(fold * TAU / 2 * 2);
    float inpet = smooth(1.5f, 0, r - petal);
    float petal_edge = std::exp(-std::pow((r - petal) / 1.5f, 2.0f));
    col = col + mix(rgb(0x401070), rgb(0xC02870), clamp01(r / 90)) * (inpet * 0.8f);
    col = col + rgb(0xFFD070) * petal_edge;
    // veins along the spokes
    col = col + rgb(0xFF9040) * (std::exp(-fold * fold * 400) * inpet * smooth(10, 30, r) * 0.7f);
    // rings of beads
    for (float rr : {22.0f, 40.0f, 96.0f}) {
        float ring = std::exp(-std::pow((r - rr) / 1.2f, 2.0f));
        float beads = std::pow(0.5f + 0.5f * std::cos(a * (rr < 30   ? 16
                                                           : rr < 60 ? 24
                                                                     : 36)),
                               8.0f);
        col = col + rgb(0xFFE8A0) * (ring * 0.8f) +
              rgb(0x60E0FF) * (std::exp(-std::pow((r - rr - 4) / 2.0f, 2.0f)) * beads);
    }
    // a star at the centre
    float star = 16 * (0.55f + 0.45f * std::cos(a * 8));
    col = col + mix(rgb(0xFFFFFF), rgb(0xFFB040), clamp01(r / star)) * smooth(1, 0, r - star);
    // outer rays
    float rays =
        std::pow(std::fabs(std::cos(a * 18)), 30.0f) * smooth(100, 104, r) * smooth(125, 110, r);
    col = col + rgb(0x50A0FF) * (rays * 0.6f);
    return col;
}

V3 design_mandala(float x, float y, uint32_t seed) {
    V3 back = mix(rgb(0x06041A), rgb(0x141040), tile_fbm(x / 32, y / 32, 8, 4, seed));
    V3 c = back + mandala_at(wrapd(x - 128), wrapd(y - 128), 1.0f);
    // quarter rosettes meeting at the corners
    c = c + mandala_at(wrapd(x), wrapd(y), 0.45f) * 0.8f;
    return c;
}

V3 design_glass(float x, float y, uint32_t seed) {
    Cell c = tile_cells(x / 32, y / 32, 8, seed);
    static const unsigned jewels[] = {0xC01830, 0x1850D0, 0x18A048, 0xE0A010,
                                      0x8020B0, 0x10A0B0, 0xE05010, 0x2030A0};
    V3 glass = rgb(jewels[c.id % 8]);
    float tex = tile_fbm(x / 8, y / 8, 32, 3, seed + 3);
    float light = 0.55f + 0.6f * (1 - c.f1) + 0.25f * (tex - 0.5f);
    // bright streaks of light through the glass
    float streak = std::pow(0.5f + 0.5f * std::sin((x + y) * TAU / 128), 12.0f) * 0.5f;
    V3 col = glass * light + V3{1, 1, 1} * (streak * 0.4f);
    float lead = smooth(0.02f, 0.07f, c.f2 - c.f1);
    return mix(rgb(0x080808), col, lead);
}

V3 design_swirl(float x, float y, uint32_t seed) {
    float u = x / 64, v = y / 64; // 4 lattice cells across
    float qx = tile_fbm(u, v, 4, 4, seed), qy = tile_fbm(u + 1.7f, v + 9.2f, 4, 4, seed + 1);
    float rx = tile_fbm(u + 4 * qx, v + 4 * qy, 4, 4, seed + 2);
    float ry = tile_fbm(u + 4 * qx + 5.2f, v + 4 * qy + 1.3f, 4, 4, seed + 3);
    float f = tile_fbm(u + 4 * rx, v + 4 * ry, 4, 5, seed + 4);
    V3 col = mix(rgb(0x101060), rgb(0x20B0C0), clamp01(f * f * 3));
    col = mix(col, rgb(0xF0A020), clamp01(qx * qx * 2.2f - 0.15f));
    col = mix(col, rgb(0xE02070), clamp01(std::fabs(ry - 0.5f) * 3 - 0.5f));
    float bands = std::pow(0.5f + 0.5f * std::sin(f * 40), 6.0f);
    return col * (0.5f + 0.9f * f) + V3{1, 1, 0.9f} * (0.25f * bands);
}

V3 design_circuit(float x, float y, uint32_t seed) {
    // Board with woven fibre.
    float fibre = 0.5f + 0.5f * std::sin(x * TAU / 4) * std::sin(y * TAU / 4);
    V3 col = mix(rgb(0x042010), rgb(0x0A3A1C), 0.5f + 0.5f * fibre * 0.5f);
    col = col * (0.8f + 0.4f * tile_fbm(x / 32, y / 32, 8, 3, seed));
    // Traces on a lattice of 8 px: each node may link right and down.
    int nx = (int)std::floor(x / 8), ny = (int)std::floor(y / 8);
    float trace = 0, pad = 0;
    for (int j = ny - 1; j <= ny + 1; j++)
        for (int i = nx - 1; i <= nx + 1; i++) {
            int wi = (i + 32) & 31, wj = (j + 32) & 31;
            uint32_t h = hash3(wi, wj, seed);
            float cx = (float)i * 8 + 4, cy = (float)j * 8 + 4;
            bool right = (h & 7) < 3, down = (h >> 3 & 7) < 3;
            if (right) {
                float dx = std::max(0.0f, std::max(cx - x, x - cx - 8));
                float d = std::sqrt(dx * dx + (y - cy) * (y - cy));
                trace = std::max(trace, clamp01(1.6f - d));
            }
            if (down) {
                float dy = std::max(0.0f, std::max(cy - y, y - cy - 8));
                float d = std::sqrt((x - cx) * (x - cx) + dy * dy);
                trace = std::max(trace, clamp01(1.6f - d));
            }
            int links = right + down + ((hash3((wi + 31) & 31, wj, seed) & 7) < 3) +
                        ((hash3(wi, (wj + 31) & 31, seed) >> 3 & 7) < 3);
            if (links == 1) {
                float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                pad = std::max(pad, clamp01(3.2f - d) - clamp01(1.5f - d));
            }
        }
    col = mix(col, rgb(0xD8A040), trace);
    col = mix(col, rgb(0xE8E8F0), pad);
    // Chips: dark packages with pins, on a 128 lattice.
    float cx = std::fmod(x, 128.0f), cy = std::fmod(y, 128.0f);
    float ex = std::fabs(cx - 64), ey = std::fabs(cy - 64);
    if (ex < 30 && ey < 18) {
        float body = 0.08f + 0.06f * (ey < 16 && ex < 28 ? 1.0f : 0.0f);
        col = V3{body, body, body * 1.2f};
        if (ex > 27 || ey > 15) col = col * 2.0f;
    } else if (ex < 28 && ey < 22 && ((int)cx % 6) < 3) {
        col = rgb(0xC0C8D0);
    }
    return col;
}

V3 design_scales(float x, float y, uint32_t) {
    // Rows 16 px apart and scales 32 px wide: both divide 256, so the tile wraps.
    V3 out = rgb(0x040208);
    const float R = 21;
    int row = (int)std::floor(y / 16);
    for (int r = row + 2; r >= row - 1; r--) {
        float off = (r & 1) ? 16.0f : 0.0f;
        float cy = (float)r * 16;
        float cx = std::round((x - off) / 32) * 32 + off;
        float dx = x - cx, dy = y - cy;
        float d = std::sqrt(dx * dx + dy * dy);
        if (d < R && dy > -5) {
            float t = d / R;
            float a = std::atan2(dy, dx);
            // iridescent: the hue turns with the angle and the distance from the middle
            V3 iri = V3{0.5f + 0.5f * std::cos(a * 2 + t * 5),
                        0.5f + 0.5f * std::cos(a * 2 + t * 5 + 2.1f),
                        0.5f + 0.5f * std::cos(a * 2 + t * 5 + 4.2f)};
            int tone = (r * 7 + ((int)std::floor(cx / 32) & 7)) & 3;
            V3 base = mix(rgb(0x108060), rgb(0x40208C), (float)tone / 3);
            float shine = std::pow(clamp01(1 - std::hypot(dx + 5, dy + 4) / 9), 2.0f);
            out = mix(base * (0.35f + 0.9f * (1 - t)), iri, 0.4f * (1 - t)) +
                  V3{1, 1, 1} *
                      (0.6f * smooth(0.8f, 0.92f, t) * smooth(1.0f, 0.92f, t) + 0.5f * shine);
        }
    }
    return out;
}

V3 design_nebula(float x, float y, uint32_t seed) {
    float u = x / 64, v = y / 64;
    float qx = tile_fbm(u, v, 4, 5, seed), qy = tile_fbm(u + 3.1f, v + 1.7f, 4, 5, seed + 1);
    float f = tile_fbm(u + 3 * qx, v + 3 * qy, 4, 6, seed + 2);
    float dust = smooth(0.5f, 0.9f, f); // sparse clouds: mostly dark sky between them
    V3 col = rgb(0x020008);
    col = col + mix(rgb(0x501090), rgb(0xF04080), qx) * (dust * 0.9f);
    col = col + rgb(0x2080FF) * (smooth(0.55f, 0.9f, qy) * dust * 0.8f);
    col = col + rgb(0xFFE0C0) * (std::pow(dust, 4.0f) * 0.6f);
    Cell c = tile_cells(x / 16, y / 16, 16, seed + 9);
    float b = (float)(c.id >> 24) / 255.0f;
    float star = std::exp(-c.f1 * c.f1 * (300 - 200 * b)) * (0.3f + 0.7f * b);
    if (b > 0.9f) { // a few with flares
        Cell cc = c;
        (void)cc;
        star += 0.4f * std::exp(-c.f1 * 30);
    }
    return col + V3{0.9f, 0.95f, 1} * star;
}

V3 design_stars(float x, float y, uint32_t) {
    float fx = std::fmod(x, 64.0f) - 32, fy = std::fmod(y, 64.0f) - 32;
    float sq = std::max(std::fabs(fx), std::fabs(fy));
    float di = (std::fabs(fx) + std::fabs(fy)) * 0.70710678f;
    float star = std::min(sq, di) - 20; // eight-pointed star, outline distance
    float inner = std::max(sq, di) - 10;
    V3 col = rgb(0x0A1830);
    // lattice of thin crossing bands
    float bx = std::fabs(fx), by = std::fabs(fy);
    float lattice = std::max(clamp01(2 - std::fabs(std::fabs(bx - by) - 0)), 0.0f);
    (void)lattice;
    float cross = std::max(clamp01(1.8f - std::fabs(std::fabs(fx) - 32) * 1.0f),
                           clamp01(1.8f - std::fabs(std::fabs(fy) - 32)));
    col = col + rgb(0x3060A0) * (cross * 0.8f);
    if (star < 0) {
        float depth = clamp01(-star / 12);
        col = mix(rgb(0x106070), rgb(0x30D0C0), depth);
        if (inner < 0) col = mix(rgb(0xC08020), rgb(0xFFF0A0), clamp01(-inner / 8));
    }
    float edge = std::exp(-star * star / 1.5f);
    float edge2 = std::exp(-inner * inner / 1.2f);
    col = col + rgb(0xFFD880) * edge + rgb(0xFFFFFF) * (edge2 * 0.6f);
    // little diamonds between the stars
    float ddx = std::fabs(std::fmod(x + 32, 64.0f) - 32),
          ddy = std::fabs(std::fmod(y + 32, 64.0f) - 32);
    float dm = ddx + ddy - 6;
    if (dm < 0) col = mix(col, rgb(0xE04060), clamp01(-dm));
    return col;
}

} // namespace

// Renders one design, with 2 x 2 samples a pixel where it has sharp edges.
Canvas map_design_draw(int design) {
    uint32_t seed = 7919u * (uint32_t)(design + 1);
    bool sharp = design != 2 && design != 5;
    // These are added under lettering (the glass and the scales under the
    // countdown and the credits, the swirl and the stars under the finale's
    // words): kept a little dim so the words on top still stand out.
    // The swirl, the stars and the nebula are also what the finale's words run
    // over, and the nebula is added at full level for one second at 39-40 s
    // before it goes at once: those three are dimmer still.
    static const float gains[MAP_DESIGNS] = {1.0f, 0.6f, 0.6f, 1.0f, 0.75f, 0.6f, 0.65f};
    float gain = gains[design];
    Canvas c(256, 256);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            V3 sum{0, 0, 0};
            int n = sharp ? 4 : 1;
            for (int s = 0; s < n; s++) {
                float px = (float)x + (sharp ? 0.25f + 0.5f * (float)(s & 1) : 0.5f);
                float py = (float)y + (sharp ? 0.25f + 0.5f * (float)(s >> 1) : 0.5f);
                V3 v;
                switch (design) {
                case 0:
                    v = design_mandala(px, py, seed);
                    break;
                case 1:
                    v = design_glass(px, py, seed);
                    break;
                case 2:
                    v = design_swirl(px, py, seed);
                    break;
                case 3:
                    v = design_circuit(px, py, seed);
                    break;
                case 4:
                    v = design_scales(px, py, seed);
                    break;
                case 5:
                    v = design_nebula(px, py, seed);
                    break;
                default:
                    v = design_stars(px, py, seed);
                    break;
                }
                sum = sum + v;
            }
            c.at(x, y) = sum * (gain / (float)n);
        }
    if (design == 3) { // chip markings
        Look l;
        l.top = l.bottom = rgb(0xD0D0D0);
        l.stroke = 0.4f;
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 2; i++) letter(c, "QRV", 64.0f + 128 * i, 60.0f + 128 * j, 1.2f, l);
    }
    return c;
}

Picture map_picture(int design, int variant, MapCache &cache) {
    auto it = cache.drawn.find(design);
    if (it == cache.drawn.end()) it = cache.drawn.emplace(design, map_design_draw(design)).first;
    const Canvas &src = it->second;
    if (variant == 0) return quantize(src);
    Canvas c(256, 256);
    int perm = variant % 6;
    bool turn = (variant / 6) & 1;
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            V3 v = turn ? src.at(y, 255 - x) : src.at(x, y); // a quarter turn keeps it seamless
            const float ch[3] = {v.r, v.g, v.b};
            static const int order[6][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0},
                                            {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
            c.at(x, y) = V3{ch[order[perm][0]], ch[order[perm][1]], ch[order[perm][2]]};
        }
    return quantize(c);
}

Picture map_water() {
    Picture p = picture_make(256, 256);
    // Indices are signed heights. Once the water moves, the smoothing rounds
    // down and most of it settles between -72 and -32 (half of what the camera
    // sees lies within -62..-48), the wandering spots leave trails at -1 and the
    // sparkles throw up a few positive peaks. So the ramp is stretched over the
    // settled band: mid blue at -72, blue and teal through the band, pale
    // cyan towards the trails, white glints above 0. Below -72 it darkens only a
    // little, so that low sparkles do not punch black holes. Entry 1 is copied
    // over entry 0 by the flight (see below).
    struct Level {
        int s;
        float b;
    };
    // The band is spread wide (0.30 to 0.72 over -72..-46) so that the swell
    // reads as light and shade while the camera moves over it.
    static const Level curve[] = {{-128, 0.20f}, {-88, 0.25f}, {-72, 0.30f}, {-62, 0.43f},
                                  {-54, 0.58f},  {-46, 0.72f}, {-36, 0.80f}, {-20, 0.86f},
                                  {-6, 0.9f},    {-1, 0.95f},  {2, 0.97f},   {12, 1.0f},
                                  {127, 1.0f}};
    Gradient water{{0, rgb(0x08204E)},     {0.22f, rgb(0x0E3E7E)}, {0.42f, rgb(0x1868A8)},
                   {0.58f, rgb(0x2290C4)}, {0.72f, rgb(0x34B8D8)}, {0.86f, rgb(0x7CE4EC)},
                   {0.94f, rgb(0xC8F8FC)}, {1, rgb(0xFFFFFF)}};
    for (int i = 0; i < 256; i++) {
        int s = i < 128 ? i : i - 256;
        float b = curve[0].b;
        for (size_t k = 1; k < std::size(curve); k++)
            if (s <= curve[k].s) {
                const Level &lo = curve[k - 1], &hi = curve[k];
                b = lo.b + (hi.b - lo.b) * (float)(s - lo.s) / (float)(hi.s - lo.s);
                break;
            }
        // Every sixth height is a bright rim and the others a little darker: the
        // smooth swell draws as glinting contour lines, which the drift and the
        // sparkles keep moving, so the same camera path reads as a flight.
        float phase = (float)(((s % 6) + 6) % 6) / 6.0f - 0.5f;
        b = clamp01(b + 0.45f * (std::exp(-phase * phase / 0.02f) - 0.3f));
        V3 c = gradient(water, b);
        palette_set(p, i, (int)std::lround(c.r * 255), (int)std::lround(c.g * 255),
                    (int)std::lround(c.b * 255));
    }
    // The sky beyond the plane and the zero rows at its edges: the colour the
    // water averages out to where the camera sees it (mostly the settled band),
    // so the plane's edge dissolves instead of drawing a lighter line.
    for (int i : {0, 1}) palette_set(p, i, 0x1A, 0x6E, 0xAA);
    // First state: a net of caustic light over gentle swell, in the range the
    // moving water settles in, so the start flows into the motion.
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            Cell c = tile_cells((float)x / 24, (float)y / 24, 8, 77u);
            Cell c2 = tile_cells((float)x / 12 + 0.5f, (float)y / 12, 16, 78u);
            float net = std::exp(-(c.f2 - c.f1) * 14) + 0.5f * std::exp(-(c2.f2 - c2.f1) * 14);
            float swell = tile_fbm((float)x / 32, (float)y / 32, 8, 3, 79u) - 0.5f;
            int s = (int)std::lround(-52 + 36 * net + 20 * swell);
            p.px[(size_t)y * 256 + x] = (uint8_t)(std::clamp(s, -127, -2) & 255);
        }
    return p;
}
