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
    {"QUORVANE", 2.0f, "A REAL-TIME SHOW", rgb(0xFFB040)},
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
const char *const scroll_end[] = {"#QUORVANE",
                                  "A SHOW THAT",
                                  "DRAWS ITSELF",
                                  "IN REAL TIME",
                                  "~",
                                  "EVERY PICTURE",
                                  "IS MADE BY",
                                  "ITS OWN CODE",
                                  "",
                                  "EVERY NOTE",
                                  "IS PLAYED BY",
                                  "ITS OWN SYNTH",
                                  "~",
                                  "160 X 128",
                                  "PIXELS OF",
                                  "18-BIT COLOUR",
                                  "~",
                                  "#ZOOM",
                                  "#TWIRL",
                                  "#WAVE",
                                  "#RIPPLE",
                                  "#ROTATE",
                                  "~",
                                  "AND LATER",
                                  "A FLIGHT",
                                  "OVER WATER",
                                  "~",
                                  "NOTHING",
                                  "BORROWED",
                                  "",
                                  "NOTHING",
                                  "SAMPLED",
                                  "~",
                                  "JUST NUMBERS",
                                  "AND TIME",
                                  "~",
                                  "#STAY",
                                  "#TUNED",
                                  nullptr};
const char *const scroll_motion[] = {"#LIGHT",  "~", "#MOTION", "~", "#COLOUR", "~",
                                     "#RHYTHM", "~", "#SPACE",  "~", "#TIME",   nullptr};
const char *const scroll_know[] = {
    // in the order they appear; the picture scrolls downwards, so they are stacked bottom-up
    "THE BALLS", "ROLL ON", "~",         "#SPIN",   "~",    "DEEPER",
    "WE GO",     "~",       "THE WATER", "IS NEAR", nullptr};
const char *const scroll_finale[] = {"#FASTER", "~",       "AND", "#FASTER",    "~",    "#STILL",
                                     "~",       "#FASTER", "~",   "TO THE END", nullptr};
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

// Lays the lines out evenly over the whole height, top to bottom.
void layout(Canvas &c, const char *const *lines, float width, float small_cell, float big_cell,
            const Look &small, const Look &big, V3 ornament_col, float top, float bottom) {
    int n = 0;
    float content = 0;
    auto height_of = [&](const char *s) {
        if (!*s) return letter_height(small_cell);
        if (s[0] == '~') return 14.0f;
        return letter_height(s[0] == '#' ? big_cell : small_cell);
    };
    for (; lines[n]; n++) content += height_of(lines[n]);
    float gap = n > 1 ? (bottom - top - content) / (float)(n - 1) : 0;
    float y = top;
    for (int i = 0; i < n; i++) {
        const char *s = lines[i];
        if (s[0] == '~')
            ornament(c, width / 2, y + 7, width * 0.7f, ornament_col);
        else if (s[0] == '#')
            letter(c, s + 1, width / 2, y, big_cell, big);
        else if (*s)
            letter(c, s, width / 2, y, small_cell, small);
        y += height_of(s) + gap;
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
void diagonal(Canvas &c, bool pulse, V3 hue, const char *const *words, int n) {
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
    }
}

} // namespace

Picture words_scroller(int design, bool pulse, PictureSize size) {
    Canvas c(size.w, size.h);
    const V3 hues[] = {rgb(0xFF5AC8), rgb(0x30E0D0), rgb(0x9070FF), rgb(0xFFA020),
                       rgb(0x70FF70), rgb(0x40A0FF), rgb(0xFFE040), rgb(0xFF5050)};
    V3 hue = hues[design % 8];
    // Visible columns: pictures drawn at x = 16 show their first 144 columns.
    float vis = size.w == 160 && design != 0 ? 144.0f : (float)size.w;
    Look small = scroll_look(hue, pulse, false), big = scroll_look(hue, pulse, true);
    V3 orn = pulse ? hue : mix(hue, rgb(0xFFFFFF), 0.3f) * 0.8f;
    switch (design) {
    case 0: // 125/126: the long text from 45 s
        layout(c, scroll_end, vis, 2, 3, small, big, orn, 40, (float)size.h - 30);
        break;
    case 1: // 133/135
        layout(c, scroll_motion, vis, 2, 3, small, big, orn, 64, (float)size.h - 40);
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
        layout(c, lines.data(), vis, 2, 3, small, big, orn, 40,
               std::min((float)size.h - 40, 350.0f));
        break;
    }
    case 3: { // 138/139: the finale, over the brightest frames of the show: bolder
        Look bold_small = small, bold_big = big;
        bold_small.stroke = bold_big.stroke = 0.55f;
        layout(c, scroll_finale, vis, 2, 3.5f, bold_small, bold_big, orn, 40, (float)size.h - 20);
        break;
    }
    case 4: { // 157/158 diagonal
        const char *w[] = {"EVERY", "PIXEL", "IS", "OUR", "OWN"};
        diagonal(c, pulse, hue, w, 5);
        break;
    }
    case 5: { // 136/137 diagonal
        const char *w[] = {"FLY", "OVER", "THE", "WAVES"};
        diagonal(c, pulse, hue, w, 4);
        break;
    }
    case 6:
        layout(c, scroll_words, vis, 2, 3, small, big, orn, 40, (float)size.h - 40);
        break;
    default:
        layout(c, scroll_usa, vis, 2, 4, small, big, orn, 60, (float)size.h - 60);
        break;
    }
    return quantize(c);
}

Picture words_strip() {
    Canvas c(160, 128);
    Look l;
    l.top = rgb(0xE8F0FF);
    l.bottom = rgb(0x6090FF);
    l.glow = rgb(0x2040C0);
    l.glow_px = 1.5f;
    l.bevel = 0.4f;
    letter(c, "QUORVANE", 80, 57, 2, l);
    // Rules to both sides of the name, brightening towards it.
    for (int x = 2; x < 158; x++) {
        if (x > 28 && x < 132) continue;
        float t = x < 80 ? (float)(x - 2) / 26.0f : (float)(157 - x) / 25.0f;
        V3 col = rgb(0x6090FF) * (0.9f * clamp01(t));
        c.add(x, 63, col);
        c.add(x, 64, col * 0.5f);
    }
    for (int k = 0; k < 2; k++) {
        float cx = k ? 137.0f : 23.0f;
        for (int y = 58; y < 70; y++)
            for (int x = (int)cx - 6; x < (int)cx + 6; x++) {
                float d = std::fabs((float)x + 0.5f - cx) + std::fabs((float)y + 0.5f - 63.5f);
                c.add(x, y, rgb(0xC0D8FF) * clamp01(3.5f - d));
            }
    }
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
