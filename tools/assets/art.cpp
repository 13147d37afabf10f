// art.cpp: the drawing of every picture slot.
//
// Backgrounds take their colour family from the part of the show that first
// shows them; the finale cycles through all families again.
#include "art.h"

#include "art_maps.h"
#include "art_tiles.h"
#include "art_words.h"
#include "canvas.h"
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace {

Family background_family(int slot) {
    // 31 and 33 also pass under the flight: teal bridges green and the water.
    if (slot == 31 || slot == 33) return FAM_CYAN;
    if (slot >= 8 && slot <= 12) return FAM_AMBER;
    if (slot >= 13 && slot <= 15) return FAM_MAGENTA;
    if (slot >= 19 && slot <= 26) return FAM_CYAN;
    if (slot >= 28 && slot <= 37) return FAM_GREEN;
    if ((slot >= 38 && slot <= 41) || slot == 43 || (slot >= 1 && slot <= 4)) return FAM_SKY;
    if ((slot >= 5 && slot <= 7) || (slot >= 16 && slot <= 18)) return FAM_FIRE;
    if (slot >= 44 && slot <= 72) return (Family)(slot % FAM_COUNT);
    return FAM_STEEL;
}

// Pattern of a background. Those that pass under the flight, where the water
// is blended over them, get water patterns without tiles or grids whose edges
// would read as seams in the sky; those under its middle and end (1, 2, 4) are
// rings spreading from three sources, fine enough that the zoom makes them
// shimmer where the water is thin. 8 fades in out of black at 24 s, so it is a
// bright plasma that shows early.
int background_style(int slot) {
    switch (slot) {
    case 8:
    case 21:
    case 38:
        return 0; // plasma
    case 1:
    case 2:
    case 4:
        return 12; // rings spreading from three sources
    case 39:
    case 3:
        return 6; // wavy bands
    case 40:
    case 31:
        return 3; // marble
    case 41:
    case 33:
    case 43:
        return 13; // contour map
    default:
        return slot % TILE_STYLES;
    }
}

// Design of each tile map the show warps; the other 256 x 256 slots get
// recoloured, turned variants of the designs.
void map_design(int slot, int &design, int &variant) {
    static const int shown[MAP_DESIGNS] = {73, 87, 91, 92, 96, 102, 74};
    for (int d = 0; d < MAP_DESIGNS; d++)
        if (shown[d] == slot) {
            design = d;
            variant = 0;
            return;
        }
    design = slot % MAP_DESIGNS;
    variant = 1 + slot % 11;
}

// Credit pictures: slot -> (group, variant).
bool credit(int slot, int &group, int &variant) {
    struct C {
        int slot, group, variant;
    };
    static const C table[] = {{110, 3, 0}, {111, 3, 1}, {112, 3, 2}, {113, 3, 3}, {114, 0, 0},
                              {115, 0, 1}, {116, 0, 2}, {117, 0, 3}, {118, 2, 0}, {119, 2, 4},
                              {120, 2, 2}, {121, 2, 3}, {122, 1, 0}, {123, 1, 1}, {124, 1, 2}};
    for (const C &c : table)
        if (c.slot == slot) {
            group = c.group;
            variant = c.variant;
            return true;
        }
    return false;
}

// Scroller pictures: slot -> (design, pulse). The plain picture is the one the
// show keeps on screen; the pulse is its flash.
bool scroller(int slot, int &design, bool &pulse) {
    struct S {
        int slot, design;
        bool pulse;
    };
    static const S table[] = {{125, 0, false}, {126, 0, true},  {133, 1, false}, {134, 1, true},
                              {135, 1, true},  {136, 5, false}, {137, 5, true},  {138, 3, false},
                              {139, 3, true},  {140, 7, false}, {141, 7, true},  {142, 6, false},
                              {143, 6, true},  {151, 2, false}, {152, 2, true},  {157, 4, false},
                              {158, 4, true}};
    for (const S &s : table)
        if (s.slot == slot) {
            design = s.design;
            pulse = s.pulse;
            return true;
        }
    return false;
}

Picture flat(PictureSize size, int level) {
    Picture p = picture_make(size.w, size.h);
    for (int i = 0; i < 256; i++) palette_set(p, i, level, level, level);
    return p;
}

// Snow falling over a dark blue night.
Picture snow(PictureSize size) {
    Canvas c(size.w, size.h);
    Rng r(132);
    for (int y = 0; y < size.h; y++)
        for (int x = 0; x < size.w; x++)
            c.at(x, y) = mix(rgb(0x020818), rgb(0x18305A), (float)y / (float)size.h);
    for (int k = 0; k < 260; k++) {
        float fx = r.range(0, (float)size.w), fy = r.range(0, (float)size.h),
              rad = r.range(0.6f, 2.2f);
        for (int y = (int)(fy - 3); y <= (int)(fy + 3); y++)
            for (int x = (int)(fx - 3); x <= (int)(fx + 3); x++) {
                float d = std::hypot((float)x + 0.5f - fx, (float)y + 0.5f - fy);
                c.add(x, y, V3{0.9f, 0.95f, 1} * clamp01(rad - d + 0.5f));
            }
    }
    return quantize(c);
}

// A lens flare on black: core, halo and streak.
Picture flare(PictureSize size) {
    Canvas c(size.w, size.h);
    float cx = (float)size.w / 2, cy = (float)size.h / 2;
    for (int y = 0; y < size.h; y++)
        for (int x = 0; x < size.w; x++) {
            float dx = (float)x + 0.5f - cx, dy = (float)y + 0.5f - cy;
            float r = std::sqrt(dx * dx + dy * dy);
            float core = std::exp(-r * r / 60), halo = std::exp(-(r - 40) * (r - 40) / 18) * 0.35f;
            float streak = std::exp(-dy * dy / 3) * std::exp(-std::fabs(dx) / 40) * 0.8f;
            c.at(x, y) = V3{1, 0.95f, 0.85f} * core + rgb(0x4080FF) * halo + rgb(0xA0C0FF) * streak;
        }
    return quantize(c);
}

// Colour swatches: every family's ramps as bands.
Picture swatches(PictureSize size, int shift) {
    Canvas c(size.w, size.h);
    for (int y = 0; y < size.h; y++)
        for (int x = 0; x < size.w; x++) {
            float t = (float)x / (float)(size.w - 1);
            float h = (float)((y * 7 / size.h + shift) % 7);
            V3 a{0.5f + 0.5f * std::cos(6.2831853f * (h / 7)),
                 0.5f + 0.5f * std::cos(6.2831853f * (h / 7 + 0.33f)),
                 0.5f + 0.5f * std::cos(6.2831853f * (h / 7 + 0.67f))};
            c.at(x, y) = a * t;
        }
    return quantize(c);
}

// An intensity map for the rain on black: every pixel 0, a palette that
// lights only what the rain stirs up. The map holds signed heights that sink
// as it is smoothed (to about -20 after a second, -20 to -60 after four), the
// drops throw up a few positive peaks and the wandering squares leave trails a
// little below 0. So the sunken band, -3 to 1 (0 shows entry 1, and the map's
// edges stay near 0) stay black; -14 to -6 ramp up to a pale blue, -5, -4 and
// the positive peaks are that blue. The rain halves the palette when its record
// becomes current, so the entries are twice what shows.
Picture rain_map(PictureSize size) {
    Picture p = picture_make(size.w, size.h);
    for (int i = 0; i < 256; i++) {
        int s = i < 128 ? i : i - 256;
        float lit = s >= -3 && s <= 1 ? 0.0f : s >= 2 ? 1.0f : clamp01((float)(s + 14) / 8.0f);
        palette_set(p, i, (int)std::lround(170 * lit), (int)std::lround(220 * lit),
                    (int)std::lround(255 * lit));
    }
    return p;
}

// Turns a picture on its torus so that texel (x, y) moves to (x + dx, y + dy).
// A tiled background looks the same, but a zoom that samples one spot up close
// then meets a different part of the drawing.
Picture roll(const Picture &p, int dx, int dy) {
    Picture out = p;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++)
            out.px[(size_t)((y + dy) % p.h) * p.w + (x + dx) % p.w] = p.px[(size_t)y * p.w + x];
    return out;
}

// Blends a round patch around (cx, cy) towards its own average colour: flat
// inside r0, untouched beyond r1. Each texel takes the palette entry nearest
// its blended colour, so no new colours are needed.
void calm_patch(Picture &p, float cx, float cy, float r0, float r1) {
    double sum[3] = {0, 0, 0}, n = 0;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++)
            if (std::hypot((float)x + 0.5f - cx, (float)y + 0.5f - cy) < r0) {
                for (int k = 0; k < 3; k++) sum[k] += p.pal[p.px[(size_t)y * p.w + x] * 3 + k];
                n++;
            }
    const Picture src = p;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            float d = std::hypot((float)x + 0.5f - cx, (float)y + 0.5f - cy);
            if (d >= r1) continue;
            float w = d <= r0 ? 1.0f : 1.0f - smooth(r0, r1, d);
            uint8_t &i = p.px[(size_t)y * p.w + x];
            float want[3];
            for (int k = 0; k < 3; k++)
                want[k] = (float)src.pal[src.px[(size_t)y * p.w + x] * 3 + k] * (1 - w) +
                          (float)(sum[k] / n) * w;
            float best = 1e30f;
            for (int c = 0; c < 256; c++) {
                float e = 0;
                for (int k = 0; k < 3; k++) {
                    float v = (float)p.pal[c * 3 + k] - want[k];
                    e += v * v;
                }
                if (e < best) best = e, i = (uint8_t)c;
            }
        }
}

// Distance on the 128-texel torus.
float torus(float a, float b) {
    float d = std::fabs(a - b);
    return std::min(d, 128.0f - d);
}

// Sunlight on deep water, the ground the flight ends over (154-155.5 s) and
// the finale's particles are born on: blue strewn with white glitter. There the ground is shown
// about 8 texels a pixel across and 5 down, so a speck of 22 x 14 texels is a 3 x 3 pixel point of
// light, the size of the particles' two first specks: they are born as two of many, then swell.
// Around (cx, cy), the texel a bg_flow zoom shows up close (43 is picture A at
// 155.5-157 s), the specks give way to even water.
Picture glare(float cx, float cy) {
    Canvas c(128, 128);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            float fx = (float)x + 0.5f, fy = (float)y + 0.5f;
            float d = std::hypot(torus(fx, cx), torus(fy, cy));
            float busy = smooth(12.0f, 26.0f, d);
            float swell = tile_fbm(fx / 32, fy / 32, 4, 4, 431u);
            V3 col = mix(rgb(0x123E7C), rgb(0x3478BC), 0.5f + (swell - 0.5f) * 1.6f * busy);
            float speck = 0;
            for (int cy2 = 0; cy2 < 5; cy2++) // a staggered lattice of 32 x 26 cells
                for (int cx2 = 0; cx2 < 4; cx2++) {
                    uint32_t h = hash3(cx2, cy2, 433u);
                    float px = (float)cx2 * 32 + (float)(cy2 & 1) * 16 + (float)(h & 31);
                    float py = (float)cy2 * 25.6f + (float)(h >> 5 & 15) + 5;
                    float size = (h >> 9 & 1) ? 1.0f : 0.6f, lit = (h >> 10 & 1) ? 1.0f : 0.7f;
                    float ex = torus(fx, std::fmod(px, 128.0f)) - 11 * size,
                          ey = torus(fy, std::fmod(py, 128.0f)) - 7 * size;
                    speck = std::max(speck, lit * clamp01(0.5f - std::max(ex, ey)));
                }
            col = mix(col, rgb(0xFFFFFF), speck * busy);
            c.at(x, y) = col;
        }
    return quantize(c);
}

// Where a background zoomed from 4 to -1.8 (the show's opening and flight
// records) samples its first picture up close: about texels 94..119 x 54..71.
const float CLOSE_X = 107, CLOSE_Y = 63;

} // namespace

Picture art_picture(int slot, PictureSize size, MapCache &maps) {
    int group, variant, design;
    bool pulse;
    if (slot == 109 || slot == 156) return flat(size, 0);
    if (slot == 154) return flat(size, 255);
    if (slot == 167) return map_water();
    // A bg_flow zoom (4 to -0.1) passes zoom 1 at progress 0.732, where it
    // samples texel (126, 45).
    if (slot == 43) return glare(126.5f, 45.5f);
    if (slot == 127) return words_strip();
    if (slot == 168) return words_closing();
    // The close-up at 21.8 s meets the even glow where the mark's tiles meet
    // rather than a few huge blocks of its lettering.
    if (slot == 131) return roll(words_countdown(3), (int)CLOSE_X, (int)CLOSE_Y);
    if (slot >= 128 && slot <= 131) return words_countdown(slot - 128);
    if (slot >= 105 && slot <= 108) return tile_balls(slot - 105);
    if (credit(slot, group, variant)) return words_credit(group, variant);
    if (scroller(slot, design, pulse)) return words_scroller(design, pulse, size);
    if (slot == 132) return snow(size);
    if (slot == 150) return flare(size);
    if (slot == 153) return swatches(size, slot);
    if (slot == 155) return rain_map(size); // not in the built-in show: for rain on black
    if (size.w == 256 && size.h == 256) {
        map_design(slot, design, variant);
        Picture p = map_picture(design, variant, maps);
        // The nebula is added at full level at 39-40 s and goes at once at 40 s:
        // at two fifths of its level it is a faint veil with stars, and its cut
        // no larger than the frame-to-frame change around it (the finale's
        // ripple of it, under many other layers, hardly darkens).
        if (slot == 102)
            for (uint8_t &v : p.pal) v = (uint8_t)(v * 2 / 5);
        return p;
    }
    Picture p =
        tile_background(background_style(slot), background_family(slot), (uint32_t)slot * 104729u);
    if (slot == 8) // fades in out of black at 24 s: bright enough to show from the start
        for (uint8_t &v : p.pal) v = (uint8_t)std::min(255, v * 3 / 2);
    // Under the long scroller's white and pink words (53-68 s): a darker ground
    // so that the words stand out of it.
    if (slot == 14 || slot == 15)
        for (uint8_t &v : p.pal) v = (uint8_t)(v * 3 / 5);
    // The flight's last background, zoomed up close at 154.8 s through the
    // far water: an even patch there instead of a few large blocks.
    if (slot == 33) calm_patch(p, CLOSE_X, CLOSE_Y, 18, 34);
    return p;
}

std::vector<uint8_t> art_border() {
    return words_border();
}

bool art_scroller_words(int slot, std::vector<WordPlace> &placed) {
    int design;
    bool pulse;
    if (!scroller(slot, design, pulse)) return false;
    words_scroller(design, pulse, assets_picture_size(slot), &placed);
    return true;
}
