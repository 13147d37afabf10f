// art_words.cpp: countdown, credits, scrollers, strip, closing and frame pictures.
#include "art_words.h"

#include "lettering.h"
#include "noise.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const float PI = 3.14159265f;

// A dark, seamless backdrop for the countdown tiles: uniform at the edges so the
// tiles join, a soft glow and a ring around the centre.
void countdown_backdrop(Canvas &c, V3 tint) {
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            float dx = (float)x + 0.5f - 64, dy = (float)y + 0.5f - 64;
            float r = std::sqrt(dx * dx + dy * dy);
            float glow = std::exp(-r * r / (2 * 30.0f * 30.0f));
            float ring = std::exp(-(r - 58) * (r - 58) / 2.0f) * smooth(0, 1, 1);
            float tick = 0;
            float ang = std::atan2(dy, dx);
            if (r > 52 && r < 56) tick = std::pow(std::fabs(std::cos(ang * 6)), 40.0f);
            V3 base = rgb(0x04030A);
            c.at(x, y) =
                base + tint * (0.35f * glow) + tint * (0.8f * ring) + V3{1, 1, 1} * (0.6f * tick);
        }
}

Look chrome(V3 top, V3 bottom, V3 glow) {
    Look l;
    l.top = top;
    l.bottom = bottom;
    l.glow = glow;
    l.glow_px = 3.5f;
    l.bevel = 0.8f;
    l.stroke = 0.48f;
    return l;
}

} // namespace

Picture words_countdown(int which) {
    Canvas c(128, 128);
    const V3 tints[4] = {rgb(0xFF7A18), rgb(0x20C8FF), rgb(0xFF3AA0), rgb(0xFFD060)};
    V3 t = tints[which];
    countdown_backdrop(c, t);
    if (which < 3) {
        const char *digit[3] = {"5", "3", "1"};
        Look l = chrome(mix(t, rgb(0xFFFFFF), 0.75f), t, t * 0.9f);
        l.glow_px = 5;
        letter(c, digit[which], 64, 64 - letter_height(12) / 2, 12, l);
    } else {
        // A soft, even glow where the corners of the tiles meet: a zoom through
        // this spot up close (the show passes one at 21.8 s) shows a warm wash.
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++) {
                float dx = std::min((float)x + 0.5f, 127.5f - (float)x),
                      dy = std::min((float)y + 0.5f, 127.5f - (float)y);
                c.add(x, y, t * (0.45f * (1 - smooth(12, 34, std::sqrt(dx * dx + dy * dy)))));
            }
        Look l = chrome(rgb(0xFFFFFF), rgb(0xFFB030), rgb(0xFF8000) * 0.8f);
        letter(c, "QRV", 64, 30, 6.5f, l);
        Look s;
        s.top = rgb(0xFFE8C0);
        s.bottom = rgb(0xFFA040);
        s.glow = rgb(0x803000);
        s.glow_px = 1.5f;
        s.stroke = 0.42f;
        letter(c, "QUORVANE", 64, 86, 2, s);
    }
    return quantize(c);
}

namespace {

struct Credit {
    const char *title;
    float cell;
    const char *sub;
    V3 hue;
};

const Credit credits[4] = {
    // The frame picture already carries the name and "A REAL-TIME SHOW".
    {"WELCOME", 2.0f, "LIGHT MOTION SOUND", rgb(0xFFB040)},
    {"CODE", 4.0f, "EFFECTS & DESIGN", rgb(0x40D0FF)},
    {"GRAPHICS", 2.0f, "DRAWN BY CODE", rgb(0x80FF60)},
    {"MUSIC", 3.0f, "SYNTHESISED", rgb(0xFF60C0)},
};

} // namespace

Picture words_credit(int group, int variant) {
    const Credit &cr = credits[group];
    Canvas c(128, 128);
    float th = letter_height(cr.cell);
    float ty = 58 - th / 2;
    V3 white = rgb(0xFFFFFF);
    Look main, sub;
    // The subtitle is small: bold, nearly white strokes keep it legible when it
    // is added over a bright, busy frame.
    sub.top = white;
    sub.bottom = mix(cr.hue, white, 0.55f);
    sub.stroke = 0.46f;
    sub.glow = cr.hue * 0.3f;
    sub.glow_px = 1.0f;
    switch (variant) {
    case 0: // clean
        main.top = white;
        main.bottom = mix(cr.hue, white, 0.5f);
        main.glow = cr.hue * 0.35f;
        main.glow_px = 1.2f;
        break;
    case 1: // glow
        main.top = white;
        main.bottom = mix(cr.hue, white, 0.7f);
        main.glow = cr.hue;
        main.glow_px = 5;
        sub.glow = cr.hue * 0.8f;
        sub.glow_px = 2.5f;
        break;
    case 2: // outline
        main.fill = 0.15f;
        main.top = main.bottom = cr.hue;
        main.line = mix(cr.hue, white, 0.6f);
        main.line_px = 1.2f;
        main.line_gap = 1.2f;
        break;
    case 3: // neon: coloured tube with a bright core
        main.stroke = 0.3f;
        main.top = main.bottom = mix(cr.hue, white, 0.8f);
        main.glow = cr.hue * 1.2f;
        main.glow_px = 3;
        main.line = cr.hue * 0.6f;
        main.line_px = 1;
        main.line_gap = 4;
        break;
    default: // scan-line glow
        main.top = white;
        main.bottom = cr.hue;
        main.scan = 0.6f;
        main.glow = cr.hue * 0.8f;
        main.glow_px = 4;
        break;
    }
    letter(c, cr.title, 64, ty, cr.cell, main);
    letter(c, cr.sub, 64, ty + th + 14, 1, sub);
    // Thin rules above the title and below the subtitle, fading out at their ends.
    float lw = variant == 2 ? 0.5f : 1.0f;
    for (int x = 8; x < 120; x++) {
        float fade = std::sin(PI * (float)(x - 8) / 112.0f);
        V3 col = cr.hue * (0.8f * fade * lw);
        c.add(x, (int)ty - 12, col);
        c.add(x, (int)(ty + th + 14 + 7 + 10), col);
    }
    return quantize(c);
}

namespace {

// The words of the scroller pictures. Each line: text, or "~" for an ornament,
// or "" for a gap; a leading '#' draws the line large.
// The words of the scroller pictures. Each line: text, "~" for an ornament,
// "@name" for a small picture (see emblem), or "" for a gap; a leading '#'
// draws the line large. Lines of one phrase sit close together; a picture or
// an ornament gets room around it, so the scroll has a rhythm of its own.
const char *const scroll_end[] = {"#QUORVANE",     "A SHOW THAT",  "DRAWS ITSELF",
                                  "IN REAL TIME",  "@burst",       "EVERY PICTURE",
                                  "IS MADE BY",    "ITS OWN CODE", "@spheres",
                                  "EVERY NOTE",    "IS PLAYED BY", "ITS OWN SYNTH",
                                  "@wave",         "160 X 128",    "PIXELS OF",
                                  "18-BIT COLOUR", "@grid",        "#ZOOM",
                                  "#TWIRL",        "#WAVE",        "#RIPPLE",
                                  "#ROTATE",       "@rings",       "AND LATER",
                                  "A FLIGHT",      "OVER WATER",   "~",
                                  "NOTHING",       "BORROWED",     "",
                                  "NOTHING",       "SAMPLED",      "@eq",
                                  "JUST NUMBERS",  "AND TIME",     "@clock",
                                  "#STAY",         "#TUNED",       nullptr};
const char *const scroll_motion[] = {"#LIGHT",  "@burst", "#MOTION", "@rings", "#COLOUR", "@wheel",
                                     "#RHYTHM", "@eq",    "#SPACE",  "@stars", "#TIME",   nullptr};
const char *const scroll_know[] = {
    // in the order they appear; the picture scrolls downwards, so they are stacked bottom-up
    "THE BALLS", "ROLL ON", "~",         "#SPIN",   "~",    "DEEPER",
    "WE GO",     "~",       "THE WATER", "IS NEAR", nullptr};
// Every line of the finale large: it runs over the brightest, busiest frames.
const char *const scroll_finale[] = {"#FASTER", "~",    "#STILL", "#FASTER", "~",
                                     "#TO",     "#THE", "#END",   nullptr};
const char *const scroll_words[] = {"#ONE",  "PICTURE", "~", "#ONE", "SOUND", "~",
                                    "#MANY", "LAYERS",  "~", "#ONE", "CLOCK", nullptr};
const char *const scroll_usa[] = {"#UP", "~", "#AND", "~", "#AWAY", nullptr};

struct Palette2 {
    V3 hue, glow;
};

void ornament(Canvas &c, float cx, float cy, float span, V3 col) {
    // A row of diamonds on a fading rule.
    for (int x = (int)(cx - span / 2); x < (int)(cx + span / 2); x++) {
        float fade = std::sin(PI * ((float)x - (cx - span / 2)) / span);
        c.add(x, (int)cy, col * (0.5f * fade));
    }
    for (int k = -2; k <= 2; k++) {
        float dx = cx + (float)k * span / 6;
        float r = k == 0 ? 4.0f : 2.5f;
        for (int y = (int)(cy - r) - 1; y <= (int)(cy + r) + 1; y++)
            for (int x = (int)(dx - r) - 1; x <= (int)(dx + r) + 1; x++) {
                float d = std::fabs((float)x + 0.5f - dx) + std::fabs((float)y + 0.5f - cy);
                c.add(x, y, col * clamp01(r - d + 0.5f));
            }
    }
}

const float EMBLEM_H = 44;

// A small picture, EMBLEM_H high, centred on (cx, top + EMBLEM_H / 2), laid on
// additively in the scroller's colour.
void emblem(Canvas &c, const char *name, float cx, float top, V3 hue, bool pulse) {
    const float cy = top + EMBLEM_H / 2, k = pulse ? 1.3f : 1.0f;
    const V3 white{1, 1, 1}, pale = mix(hue, white, 0.5f);
    auto disc = [&](float x0, float y0, float r, V3 col) { // soft-edged dot
        for (int y = (int)(y0 - r) - 1; y <= (int)(y0 + r) + 1; y++)
            for (int x = (int)(x0 - r) - 1; x <= (int)(x0 + r) + 1; x++)
                c.add(x, y,
                      col * clamp01(r - std::hypot((float)x + 0.5f - x0, (float)y + 0.5f - y0) +
                                    0.5f));
    };
    auto ring = [&](float x0, float y0, float r, float w, V3 col) {
        for (int y = (int)(y0 - r - w) - 1; y <= (int)(y0 + r + w) + 1; y++)
            for (int x = (int)(x0 - r - w) - 1; x <= (int)(x0 + r + w) + 1; x++) {
                float d = std::fabs(std::hypot((float)x + 0.5f - x0, (float)y + 0.5f - y0) - r);
                c.add(x, y, col * clamp01(w - d + 0.5f));
            }
    };
    auto box = [&](float x0, float y0, float x1, float y1, V3 col) {
        for (int y = (int)y0; y < (int)y1; y++)
            for (int x = (int)x0; x < (int)x1; x++) c.add(x, y, col);
    };
    std::string n = name;
    if (n == "burst") { // rays around a bright core
        for (int y = (int)top; y < (int)(top + EMBLEM_H); y++)
            for (int x = (int)cx - 40; x < (int)cx + 40; x++) {
                float dx = (float)x + 0.5f - cx, dy = (float)y + 0.5f - cy;
                float r = std::hypot(dx, dy), a = std::atan2(dy, dx);
                float ray = std::pow(std::fabs(std::cos(a * 6)), 24.0f) * clamp01(1 - r / 22);
                c.add(x, y, pale * (k * ray) + white * (k * std::exp(-r * r / 18)));
            }
    } else if (n == "spheres") { // three lit balls
        for (int i = -1; i <= 1; i++) {
            float x0 = cx + (float)i * 26, r = i == 0 ? 13.0f : 9.0f;
            for (int y = (int)(cy - r) - 1; y <= (int)(cy + r) + 1; y++)
                for (int x = (int)(x0 - r) - 1; x <= (int)(x0 + r) + 1; x++) {
                    float nx = ((float)x + 0.5f - x0) / r, ny = ((float)y + 0.5f - cy) / r;
                    float d2 = nx * nx + ny * ny;
                    if (d2 >= 1) continue;
                    float nz = std::sqrt(1 - d2),
                          lit = clamp01(-0.5f * nx - 0.6f * ny + 0.62f * nz);
                    float shine = std::pow(lit, 24.0f);
                    c.add(x, y, hue * (k * (0.15f + 0.75f * lit)) + white * (k * 0.8f * shine));
                }
        }
    } else if (n == "wave") { // two sine waves crossing
        for (int x = (int)cx - 52; x < (int)cx + 52; x++) {
            float u = ((float)x - cx) / 52, fade = std::cos(u * 1.5707963f);
            for (int w = 0; w < 2; w++) {
                float y0 = cy + (w ? -1.0f : 1.0f) * 12 * fade * std::sin(u * (w ? 9.0f : 6.0f));
                for (int y = (int)y0 - 2; y <= (int)y0 + 2; y++)
                    c.add(x, y,
                          (w ? pale : hue) *
                              (k * fade * clamp01(1.6f - std::fabs((float)y + 0.5f - y0))));
            }
        }
    } else if (n == "grid") { // a mosaic of pixels, 8 x 5
        for (int j = 0; j < 5; j++)
            for (int i = 0; i < 8; i++) {
                float h = (float)hash3(i, j, 0x9E1u) / 4294967296.0f;
                V3 col{0.5f + 0.5f * std::cos(6.2831853f * h),
                       0.5f + 0.5f * std::cos(6.2831853f * (h + 0.33f)),
                       0.5f + 0.5f * std::cos(6.2831853f * (h + 0.67f))};
                float x0 = cx - 44 + (float)i * 11, y0 = top + 4 + (float)j * 7.5f;
                box(x0, y0, x0 + 9, y0 + 6, col * (k * (0.45f + 0.4f * h)));
            }
    } else if (n == "rings") { // ripples
        for (int i = 0; i < 4; i++)
            ring(cx, cy, 4.0f + 6 * (float)i, 0.9f,
                 mix(white, hue, (float)i / 3) * (k * (1 - 0.18f * (float)i)));
    } else if (n == "eq") { // level bars
        for (int i = 0; i < 11; i++) {
            float h = 8 + 30 * std::pow(std::sin(0.9f + (float)i * 0.73f) * 0.5f + 0.5f, 1.5f);
            float x0 = cx - 49 + (float)i * 9;
            for (float y = top + EMBLEM_H - 3; y > top + EMBLEM_H - 3 - h; y -= 4)
                box(x0, y - 3, x0 + 7, y, mix(hue, white, (top + EMBLEM_H - y) / 44) * k * 0.8f);
        }
    } else if (n == "clock") {
        ring(cx, cy, 18, 1.1f, pale * k);
        for (int h = 0; h < 12; h++) {
            float a = (float)h * 0.5235988f;
            disc(cx + 14 * std::cos(a), cy + 14 * std::sin(a), h % 3 ? 0.8f : 1.5f, white * k);
        }
        for (float t = 0; t < 1; t += 0.02f) {
            disc(cx + t * 11 * 0.7071f, cy - t * 11 * 0.7071f, 1.0f,
                 white * (0.5f * k));                        // hour hand
            disc(cx, cy - t * 15, 0.8f, white * (0.5f * k)); // minute hand
        }
    } else if (n == "wheel") { // colour wheel
        for (int y = (int)top; y < (int)(top + EMBLEM_H); y++)
            for (int x = (int)cx - 22; x < (int)cx + 22; x++) {
                float dx = (float)x + 0.5f - cx, dy = (float)y + 0.5f - cy;
                float r = std::hypot(dx, dy), a = std::atan2(dy, dx) / 6.2831853f;
                float in = clamp01(20.5f - r) * clamp01(r - 7.5f);
                V3 col{0.5f + 0.5f * std::cos(6.2831853f * a),
                       0.5f + 0.5f * std::cos(6.2831853f * (a + 0.33f)),
                       0.5f + 0.5f * std::cos(6.2831853f * (a + 0.67f))};
                c.add(x, y, col * (k * 0.85f * in));
            }
    } else { // stars
        Rng r(77);
        for (int i = 0; i < 22; i++) {
            float x0 = cx + r.range(-60, 60), y0 = top + r.range(3, EMBLEM_H - 3),
                  b = r.range(0.3f, 1);
            disc(x0, y0, 0.6f + b, mix(hue, white, b) * (k * b));
        }
        for (int i = 0; i < 2; i++) {
            float x0 = cx + (i ? 30.0f : -24.0f), y0 = cy + (i ? -8.0f : 6.0f);
            for (int d = -6; d <= 6; d++) {
                float v = k * clamp01(1 - std::fabs((float)d) / 6.5f);
                c.add((int)x0 + d, (int)y0, white * v);
                c.add((int)x0, (int)y0 + d, white * v);
            }
        }
    }
}

// Lays the lines out over the whole height, top to bottom: lines of a phrase
// one unit apart, pictures, ornaments and gaps four units from their neighbours.
void layout(Canvas &c, const char *const *lines, float width, float small_cell, float big_cell,
            const Look &small, const Look &big, V3 ornament_col, float top, float bottom,
            std::vector<WordPlace> *placed, V3 hue = {1, 1, 1}, bool pulse = false) {
    int n = 0;
    float content = 0;
    auto height_of = [&](const char *s) {
        if (!*s) return letter_height(small_cell);
        if (s[0] == '~') return 14.0f;
        if (s[0] == '@') return EMBLEM_H;
        return letter_height(s[0] == '#' ? big_cell : small_cell);
    };
    auto apart = [](const char *s) { return !*s || s[0] == '~' || s[0] == '@'; };
    float units = 0;
    for (; lines[n]; n++) {
        content += height_of(lines[n]);
        if (n > 0) units += apart(lines[n]) || apart(lines[n - 1]) ? 4.0f : 1.0f;
    }
    float unit = units > 0 ? (bottom - top - content) / units : 0;
    float y = top;
    for (int i = 0; i < n; i++) {
        const char *s = lines[i];
        if (i > 0) y += unit * (apart(s) || apart(lines[i - 1]) ? 4.0f : 1.0f);
        if (s[0] == '~')
            ornament(c, width / 2, y + 7, std::min(width * 0.7f, 2 * ((float)c.w - width / 2) - 8),
                     ornament_col);
        else if (s[0] == '@')
            emblem(c, s + 1, width / 2, y, hue, pulse);
        else if (s[0] == '#')
            letter(c, s + 1, width / 2, y, big_cell, big);
        else if (*s)
            letter(c, s, width / 2, y, small_cell, small);
        if (placed && *s) {
            std::string what = s[0] == '~'   ? std::string("(ornament)")
                               : s[0] == '@' ? "(picture: " + std::string(s + 1) + ")"
                               : s[0] == '#' ? std::string(s + 1)
                                             : std::string(s);
            placed->push_back(
                {what, (int)(width / 2), (int)std::floor(y), (int)std::ceil(y + height_of(s)) - 1});
        }
        y += height_of(s);
    }
}

Look scroll_look(V3 hue, bool pulse, bool big) {
    Look l;
    if (!pulse) {
        l.top = rgb(0xFFFFFF);
        l.bottom = mix(hue, rgb(0xFFFFFF), 0.35f);
        l.glow = hue * 0.3f;
        l.glow_px = big ? 2.0f : 1.2f;
        l.bevel = big ? 0.5f : 0;
    } else {
        // The flash: bolder strokes in a hotter colour with a wide, soft halo. The
        // halo stays dim so that, added over a bright frame, the letters still
        // stand out from it (an outline ring here merges with the halo into a blob).
        l.stroke = 0.5f;
        l.top = rgb(0xFFFFFF);
        l.bottom = mix(hue, rgb(0xFFFFFF), 0.45f);
        l.glow = hue * 0.45f;
        l.glow_px = big ? 5.0f : 3.5f;
        l.bevel = big ? 0.5f : 0;
    }
    return l;
}

// Along the diagonal path of a picture seen through a moving window, words at
// the window's centre for several moments of the record.
void diagonal(Canvas &c, bool pulse, V3 hue, const char *const *words, int n,
              std::vector<WordPlace> *placed) {
    // The window (161 x 129) starts at (175, 511) and moves by (-319, -639).
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            // faint diagonal stripes so the movement reads
            float s = std::sin(((float)x * 2 + (float)y) * 2 * PI / 48.0f);
            float v = smooth(0.85f, 1.0f, s) * 0.18f;
            c.at(x, y) = hue * (pulse ? v * 2.0f : v);
        }
    for (int i = 0; i < n; i++) {
        // the middle of the part of the picture inside the window at progress p
        float p = 0.06f + 0.8f * (float)i / (float)(n - 1);
        float x0 = std::max(0.0f, 175 - 319 * p), x1 = std::min(335.0f, 335 - 319 * p);
        float y0 = std::max(0.0f, 511 - 639 * p), y1 = std::min(639.0f, 639 - 639 * p);
        float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        Look l = scroll_look(hue, pulse, true);
        letter(c, words[i], cx, cy - letter_height(4) / 2, 4, l);
        if (placed)
            placed->push_back({words[i], (int)cx, (int)std::floor(cy - letter_height(4) / 2),
                               (int)std::ceil(cy + letter_height(4) / 2) - 1});
    }
}

} // namespace

Picture words_scroller(int design, bool pulse, PictureSize size, std::vector<WordPlace> *placed) {
    Canvas c(size.w, size.h);
    // The finale's (3) is a cool blue: its words run over warm, saturated warps.
    const V3 hues[] = {rgb(0xFF5AC8), rgb(0x30E0D0), rgb(0x9070FF), rgb(0x60A8FF),
                       rgb(0x70FF70), rgb(0x40A0FF), rgb(0xFFE040), rgb(0xFF5050)};
    V3 hue = hues[design % 8];
    // Visible columns: pictures drawn at x = 16 show their first 144 columns.
    float vis = size.w == 160 && design != 0 ? 144.0f : (float)size.w;
    Look small = scroll_look(hue, pulse, false), big = scroll_look(hue, pulse, true);
    V3 orn = pulse ? hue : mix(hue, rgb(0xFFFFFF), 0.3f) * 0.8f;
    switch (design) {
    case 0: // 125/126: the long text from 45 s
        layout(c, scroll_end, vis, 2, 3, small, big, orn, 40, (float)size.h - 30, placed, hue,
               pulse);
        break;
    case 1: // 133/135
        layout(c, scroll_motion, vis, 2, 3, small, big, orn, 64, (float)size.h - 40, placed, hue,
               pulse);
        break;
    case 2: { // 151/152: scrolls downwards, so the phrases are stacked bottom-up
        std::vector<std::vector<const char *>> phrases(1);
        for (int i = 0; scroll_know[i]; i++) {
            if (scroll_know[i][0] == '~')
                phrases.emplace_back();
            else
                phrases.back().push_back(scroll_know[i]);
        }
        std::vector<const char *> lines;
        for (size_t i = phrases.size(); i-- > 0;) {
            lines.insert(lines.end(), phrases[i].begin(), phrases[i].end());
            if (i) lines.push_back("~");
        }
        lines.push_back(nullptr);
        // A row enters at the top of the screen when the window's top reaches it:
        // rows above ~310 enter after 120 s, when this scroller runs alone. Before
        // that two other scrollers carry words, so the lower part, on screen from
        // 101 s, stays empty rather than print over them.
        // The copy shows columns 0..127 at frame columns 0..127, so the words
        // centre on column 80 (the frame's middle), small enough to fit left of
        // the picture's edge. Rows 0..135 stay empty: they are what the window
        // shows when the record ends at 135 s, so the last phrase has left at
        // the bottom by then instead of vanishing mid-screen.
        layout(c, lines.data(), 160, 1.75f, 3, small, big, orn, 136,
               std::min((float)size.h - 40, 350.0f), placed);
        break;
    }
    case 3: { // 138/139: the finale, over the brightest frames of the show: bolder
        Look bold_small = small, bold_big = big;
        bold_small.stroke = bold_big.stroke = 0.55f;
        // At 155 s the swarm starts as two dense squares that take a good
        // second to spread into a cloud. The flash picture, which the record's
        // wave blends in from 155.33 s to a peak at 156 s and out by 156.67 s,
        // opens with a sheet of light over the rows the window passes then
        // (0..170): the squares grow inside the light instead of on the screen.
        // The picture lands at frame column 16, so the light fades in over its
        // first 12 columns rather than end in an edge beside the frame's first 16.
        if (pulse)
            for (int y = 0; y < 190; y++)
                for (int x = 0; x < size.w; x++) {
                    float v = smooth(0, 12, (float)y) * (1 - smooth(140, 190, (float)y)) *
                              smooth(0, 12, (float)x + 0.5f);
                    c.add(x, y, mix(hue, rgb(0xFFFFFF), smooth(0.3f, 1.0f, v)) * v);
                }
        // The last word passes the middle of the screen at about 166.5 s, as
        // the wave's next picture fades in from black, before the warp over
        // which no lettering reads.
        layout(c, scroll_finale, vis, 2, 3.5f, bold_small, bold_big, orn, 190, 460, placed);
        break;
    }
    case 4: { // 157/158 diagonal
        const char *w[] = {"EVERY", "PIXEL", "IS", "OUR", "OWN"};
        diagonal(c, pulse, hue, w, 5, placed);
        break;
    }
    case 5: { // 136/137 diagonal
        const char *w[] = {"FLY", "OVER", "THE", "WAVES"};
        diagonal(c, pulse, hue, w, 4, placed);
        break;
    }
    case 6:
        layout(c, scroll_words, vis, 2, 3, small, big, orn, 40, (float)size.h - 40, placed);
        break;
    default:
        layout(c, scroll_usa, vis, 2, 4, small, big, orn, 60, (float)size.h - 60, placed);
        break;
    }
    return quantize(c);
}

Picture words_strip() {
    // The frame picture above and below the band carries the show's name; the
    // strip at the band's foot is an ornament: a glowing rule with beads that
    // grow towards a diamond in the middle.
    Canvas c(160, 128);
    const V3 hue = rgb(0x6090FF), hot = rgb(0xC8DCFF);
    for (int x = 2; x < 158; x++) {
        float t = 1 - std::fabs((float)x + 0.5f - 80) / 78.0f; // 1 in the middle
        c.add(x, 63, hue * (0.35f + 0.55f * t));
        c.add(x, 64, hue * (0.15f + 0.25f * t));
    }
    auto bead = [&](float cx, float r, V3 col) {
        for (int y = 56; y < 72; y++)
            for (int x = (int)(cx - r) - 2; x <= (int)(cx + r) + 2; x++) {
                float d = std::fabs((float)x + 0.5f - cx) + std::fabs((float)y + 0.5f - 64.0f);
                c.add(x, y, col * clamp01(r - d + 0.5f) + hue * (0.25f * clamp01(r + 2 - d)));
            }
    };
    for (int k = 1; k <= 9; k++) {
        float dx = (float)k * 8.5f, r = 3.2f - 0.25f * (float)k;
        bead(80 - dx, r, hot * (1.0f - 0.07f * (float)k));
        bead(80 + dx, r, hot * (1.0f - 0.07f * (float)k));
    }
    bead(80, 6.5f, rgb(0xFFFFFF));
    return quantize(c);
}

Picture words_closing() {
    Canvas c(160, 128);
    // Rays from behind the name.
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 160; x++) {
            float dx = (float)x + 0.5f - 80, dy = (float)y + 0.5f - 44;
            float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            float ray = std::pow(0.5f + 0.5f * std::cos(a * 14), 6.0f) * std::exp(-r / 45.0f);
            float core = std::exp(-r * r / 800.0f);
            c.at(x, y) = rgb(0xFF9030) * (0.35f * ray) + rgb(0x602000) * (0.5f * core);
        }
    Look big = chrome(rgb(0xFFFFFF), rgb(0xFFC060), rgb(0xFF7010));
    big.glow_px = 4;
    letter(c, "QUORVANE", 80, 34, 3, big);
    Look s;
    s.top = rgb(0xFFF0D0);
    s.bottom = rgb(0xFFB060);
    s.glow = rgb(0x804010);
    s.glow_px = 1.5f;
    s.stroke = 0.4f;
    letter(c, "THANK YOU", 80, 78, 2, s);
    letter(c, "FOR WATCHING", 80, 98, 1.5f, s);
    return quantize(c);
}

std::vector<uint8_t> words_border() {
    Canvas c(320, 200);
    // Brushed dark metal with a faint blue sheen, darker towards the band.
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            float brush = tile_fbm((float)x / 40.0f, (float)y / 1.5f, 8, 3, 7u) - 0.5f;
            float edge = y < 100 ? (float)y / 36.0f : (float)(199 - y) / 36.0f;
            V3 base = mix(rgb(0x1A1E2C), rgb(0x07080E), clamp01(edge));
            c.at(x, y) = base * (1.0f + 0.5f * brush);
        }
    // Bevelled edges around the band (rows 36..163 are covered by the show).
    for (int x = 0; x < 320; x++) {
        c.at(x, 33) = rgb(0x3A4C78);
        c.at(x, 34) = rgb(0x8098D0);
        c.at(x, 35) = rgb(0x202838);
        c.at(x, 164) = rgb(0x101420);
        c.at(x, 165) = rgb(0x6078B0);
        c.at(x, 166) = rgb(0x2A3658);
    }
    Look title = chrome(rgb(0xFFFFFF), rgb(0x8CA8E8), rgb(0x3060FF) * 0.7f);
    title.glow_px = 3;
    letter(c, "QUORVANE", 160, 3, 4, title);
    Look sub;
    sub.top = rgb(0xA8B8E0);
    sub.bottom = rgb(0x5870B0);
    sub.stroke = 0.4f;
    letter(c, "A REAL-TIME SHOW", 160, 177, 1.5f, sub);
    // Rivets at the corners of both panels.
    const int rivets[][2] = {{10, 10},  {310, 10},  {10, 25},  {310, 25},
                             {10, 175}, {310, 175}, {10, 190}, {310, 190}};
    for (const auto &r : rivets)
        for (int y = r[1] - 4; y <= r[1] + 4; y++)
            for (int x = r[0] - 4; x <= r[0] + 4; x++) {
                float dx = (float)(x - r[0]), dy = (float)(y - r[1]);
                float d = std::sqrt(dx * dx + dy * dy);
                if (d > 3.5f) continue;
                float lit = clamp01(0.6f - 0.15f * (dx + dy));
                c.at(x, y) = mix(rgb(0x202840), rgb(0xC0D0F0), lit);
            }
    std::vector<uint8_t> out(320 * 200 * 4, 0);
    for (int i = 0; i < 320 * 200; i++) {
        const V3 &v = c.p[i];
        out[i * 4 + 1] = (uint8_t)std::lround(clamp01(v.r) * 255);
        out[i * 4 + 2] = (uint8_t)std::lround(clamp01(v.g) * 255);
        out[i * 4 + 3] = (uint8_t)std::lround(clamp01(v.b) * 255);
    }
    return out;
}
