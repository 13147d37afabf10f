// overlay.cpp: the live panel, the error line and their 3 x 5 font.
#include "overlay.h"

#include "platform/g_screen.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint16_t WHITE = 0xFFFF, YELLOW = 0xFFE0, GREY = 0x8410, CYAN = 0x07FF;
constexpr uint16_t RED_BG = 0x7800, GREEN = 0x07E0, ORANGE = 0xFC00;

// Five rows of three pixels a glyph, the left pixel in bit 2.
struct Glyph {
    char c;
    uint8_t rows[5];
};
// clang-format off
const Glyph font[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}},
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}},
    {' ', {0, 0, 0, 0, 0}}, {'.', {0, 0, 0, 0, 2}}, {':', {0, 2, 0, 2, 0}}, {'-', {0, 0, 7, 0, 0}},
    {'+', {0, 2, 7, 2, 0}}, {'/', {1, 1, 2, 4, 4}}, {'[', {6, 4, 4, 4, 6}}, {']', {3, 1, 1, 1, 3}},
    {'(', {1, 2, 2, 2, 1}}, {')', {4, 2, 2, 2, 4}}, {'_', {0, 0, 0, 0, 7}}, {'=', {0, 7, 0, 7, 0}},
    {',', {0, 0, 0, 2, 4}}, {'%', {5, 1, 2, 4, 5}}, {'"', {5, 5, 0, 0, 0}}, {'\'', {2, 2, 0, 0, 0}},
    {'>', {4, 2, 1, 2, 4}}, {'<', {1, 2, 4, 2, 1}}, {'#', {5, 7, 5, 7, 5}}, {'!', {2, 2, 2, 0, 2}},
    {'?', {6, 1, 2, 0, 2}}, {'*', {5, 2, 7, 2, 5}}, {'|', {2, 2, 2, 2, 2}}, {'@', {7, 5, 7, 4, 7}},
    {'&', {2, 5, 2, 5, 3}}, {';', {0, 2, 0, 2, 4}}, {'`', {4, 2, 0, 0, 0}}, {'{', {3, 2, 6, 2, 3}},
    {'}', {6, 2, 3, 2, 6}}, {'~', {0, 0, 3, 6, 0}}, {'^', {2, 5, 0, 0, 0}}, {'$', {3, 6, 2, 3, 6}},
    {'\\', {4, 4, 2, 1, 1}},
};
// clang-format on

const Glyph &glyph(char c) {
    // Lower case is folded to upper case, so the one table serves both.
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    for (const Glyph &g : font)
        if (g.c == c) return g;
    // An unknown character falls back to '?'. '?' is itself in the table, so this call returns
    // without recursing further.
    return glyph('?');
}

// Every pixel write is clipped here, so callers may draw rectangles and text that run partly off
// the 320 x 240 screen.
void put(uint16_t *screen, int x, int y, uint16_t colour) {
    if (x >= 0 && x < SCREEN_W && y >= 0 && y < SCREEN_H) screen[y * SCREEN_W + x] = colour;
}

std::string seconds(int32_t us) {
    char b[32];
    // Always three decimals, for example 1234567 us gives "1.235".
    snprintf(b, sizeof b, "%.3f", us * 0.000001);
    return b;
}

// Seconds with at most three decimals, without trailing zeros.
std::string short_seconds(int32_t us) {
    // Trailing zeros and then a bare point are stripped: 1500000 us gives "1.500" and then "1.5",
    // and 2000000 us gives "2.000", then "2.", then "2".
    std::string s = seconds(us);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// A bar w pixels wide: the filled part in `colour`, the rest grey.
void bar(uint16_t *screen, int x, int y, int w, int h, float part, uint16_t colour) {
    // The part is clamped to 0..1, so the -1 a layer has before its record starts shows an empty
    // bar. For example, w = 110 and part = 0.5 fill 55 pixels.
    int fill = part < 0 ? 0 : part > 1 ? w : (int)((float)w * part);
    // The background is painted first and the filled part over it, so one call redraws the whole
    // bar.
    ov_fill(screen, x, y, w, h, 0x2104);
    ov_fill(screen, x, y, fill, h, colour);
}

// Wraps text into lines of at most `cols` characters, at a space where there is one.
std::vector<std::string> wrap(const std::string &s, size_t cols) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Each line ends just after the last space at or before the limit, so the space stays at the
    // line's end. With no space after `at`, the text is cut hard at `cols`.
    while (at < s.size()) {
        size_t n = std::min(cols, s.size() - at);
        // Only a piece with text after it looks for a space; the last piece is taken whole.
        if (at + n < s.size()) {
            size_t space = s.rfind(' ', at + n);
            if (space != std::string::npos && space > at) n = space - at + 1;
        }
        lines.push_back(s.substr(at, n));
        at += n;
    }
    return lines;
}

// Layer rows: glyphs 10 pixels tall and a pixel of space between rows.
constexpr int ROW = 11;

void draw_panel(uint16_t *screen, const OverlayInfo &info) {
    const int rows = (int)info.layers.size();
    const int driven = (int)info.driven.size();
    // The dimmed height covers a 30-pixel head, one ROW per layer and driven line, and 14 for the
    // loop line. For example, 3 layers and 2 driven lines dim 30 + 55 + 14 = 99 rows.
    ov_dim(screen, 0, 0, SCREEN_W, 30 + (rows + driven) * ROW + 14);
    char fps[32];
    snprintf(fps, sizeof fps, "%.0f FPS", (double)info.fps);
    // ov_text returns the x after the time, so the state is placed 8 pixels to its right.
    int x = ov_text(screen, 4, 4, seconds(info.t) + " S", WHITE, 2);
    // Paused, no frames are drawn: a rate of 0 would only look like a fault.
    if (info.paused)
        ov_text(screen, x + 8, 4, "PAUSED", YELLOW, 2);
    else
        ov_text(screen, x + 8, 4, fps, CYAN, 2);
    // The whole show with the position and the loop marks.
    const int tx = 4, tw = SCREEN_W - 8, ty = 18;
    // A length of 0 is replaced by 1 to avoid dividing by zero; the bar then clamps the oversized
    // part.
    float len = info.length_us > 0 ? (float)info.length_us : 1.0f;
    bar(screen, tx, ty, tw, 4, (float)info.t / len, GREEN);
    // Unset marks (-1) are skipped. A set mark is a 1-pixel tick 8 tall, starting 2 above the
    // 4-tall bar so it shows on both sides.
    auto mark = [&](int32_t at, uint16_t c) {
        if (at < 0) return;
        int mx = tx + (int)((float)tw * ((float)at / len));
        ov_fill(screen, mx, ty - 2, 1, 8, c);
    };
    mark(info.loop_a, info.looping ? ORANGE : GREY);
    mark(info.loop_b, info.looping ? ORANGE : GREY);
    for (int l = 0; l < rows; l++) {
        const OverlayLayer &ly = info.layers[(size_t)l];
        int y = 28 + l * ROW;
        uint16_t c = ly.hidden ? GREY : WHITE;
        char head[16];
        // For example, layer 3 muted gives " 3M". Solo is tested before mute, so a soloed and
        // muted layer shows S.
        snprintf(head, sizeof head, "%2d%c", l, ly.soloed ? 'S' : ly.muted ? 'M' : ' ');
        int lx = ov_text(screen, 4, y, head, ly.soloed ? YELLOW : ly.muted ? ORANGE : c, 2);
        // An exhausted layer shows only a dash, with no times, slots or bar.
        if (ly.effect.empty()) {
            ov_text(screen, lx + 4, y, "-", GREY, 2);
            continue;
        }
        ov_text(screen, lx + 4, y, ly.effect, c, 2);
        // In small print, two lines: the record's times, then its line and slots.
        auto sl = [](int32_t s) { return s < 0 ? std::string("-") : std::to_string(s); };
        std::string where = ly.line > 0 ? "L" + std::to_string(ly.line) + "  " : "";
        ov_text(screen, 118, y, short_seconds(ly.start_us) + "-" + short_seconds(ly.end_us), c, 1);
        ov_text(screen, 118, y + 6,
                where + sl(ly.slot_a) + " " + sl(ly.slot_b) + " " + sl(ly.slot_c), c, 1);
        bar(screen, 206, y + 1, 110, 8, ly.progress, ly.progress < 0 ? GREY : GREEN);
    }
    for (int i = 0; i < driven; i++)
        ov_text(screen, 4, 28 + (rows + i) * ROW, info.driven[(size_t)i], CYAN, 2);
    // The loop line sits just below the last row, inside the 14 pixels the dim left for it.
    int y = 30 + (rows + driven) * ROW;
    std::string loop = std::string(info.looping ? "LOOP ON " : "LOOP OFF ") +
                       (info.loop_a >= 0 ? seconds(info.loop_a) : "-") + " TO " +
                       (info.loop_b >= 0 ? seconds(info.loop_b) : "-");
    ov_text(screen, 4, y, loop, info.looping ? ORANGE : GREY, 2);
}

// A box in the middle of the screen with the line and a bar.
void draw_replay(uint16_t *screen, const std::string &line, float part) {
    // On the 320 x 240 screen the box is at (40, 100).
    const int w = 240, h = 40, x = (SCREEN_W - w) / 2, y = (SCREEN_H - h) / 2;
    ov_dim(screen, x, y, w, h);
    ov_text(screen, x + 8, y + 8, line, WHITE, 2);
    bar(screen, x + 8, y + 24, w - 16, 8, part, GREEN);
}

void draw_error(uint16_t *screen, const std::string &error) {
    // 39 glyphs at scale 2, each 8 pixels apart, span 312 pixels and fit after the 4-pixel margin.
    std::vector<std::string> lines = wrap(error, 39);
    // Each line takes 12 pixels, plus 6, and the box is anchored to the bottom. For example, two
    // lines give h = 30 starting at y = 210.
    int h = (int)lines.size() * 12 + 6;
    int y0 = SCREEN_H - h;
    ov_fill(screen, 0, y0, SCREEN_W, h, RED_BG);
    for (size_t i = 0; i < lines.size(); i++)
        ov_text(screen, 4, y0 + 4 + (int)i * 12, lines[i], WHITE, 2);
}

} // namespace

int ov_text(uint16_t *screen, int x, int y, const std::string &s, uint16_t colour, int scale) {
    for (char c : s) {
        const Glyph &g = glyph(c);
        for (int r = 0; r < 5; r++)
            for (int b = 0; b < 3; b++)
                if (g.rows[r] >> (2 - b) & 1)
                    for (int sy = 0; sy < scale; sy++)
                        for (int sx = 0; sx < scale; sx++)
                            put(screen, x + b * scale + sx, y + r * scale + sy, colour);
        // The 4 x scale advance leaves one scaled blank column between 3-wide glyphs.
        x += 4 * scale;
    }
    return x;
}

void ov_dim(uint16_t *screen, int x, int y, int w, int h) {
    // The loop stops at the right and bottom edges; negative coordinates are skipped pixel by
    // pixel.
    for (int r = y; r < y + h && r < SCREEN_H; r++)
        for (int c = x; c < x + w && c < SCREEN_W; c++)
            if (r >= 0 && c >= 0)
                screen[r * SCREEN_W + c] = (uint16_t)((screen[r * SCREEN_W + c] >> 2) & 0x39E7);
}

void ov_fill(uint16_t *screen, int x, int y, int w, int h, uint16_t colour) {
    // No bounds checks are needed here, because put clips each pixel.
    for (int r = y; r < y + h; r++)
        for (int c = x; c < x + w; c++) put(screen, c, r, colour);
}

void ov_draw(uint16_t *screen, const OverlayInfo &info) {
    // The error line is drawn over the panel, and the replay box is drawn last so it stays on top.
    if (info.panel) draw_panel(screen, info);
    if (!info.error.empty()) draw_error(screen, info.error);
    if (info.replay_part >= 0) draw_replay(screen, info.replay, info.replay_part);
}
