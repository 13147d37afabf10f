// m_words.cpp: laying out lines of the font and drawing them, their outline
// or shadow, into a palette picture.
#include "m_words.h"

#include "font.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Splits at each '|' and always returns at least one line: "" gives one empty line, "A||B" gives
// three with an empty middle one, and a trailing '|' adds an empty last line.
std::vector<std::string> lines_of(const std::string &words) {
    std::vector<std::string> lines(1);
    for (char c : words) {
        if (c == '|')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

} // namespace

int32_t words_margin(const WordsLook &w) {
    return w.edge == WORDS_NONE ? 0 : w.edge == WORDS_OUTLINE ? 1 : w.scale;
}

void words_extent(const WordsLook &w, int32_t &width, int32_t &height) {
    std::vector<std::string> lines = lines_of(w.words);
    width = 0;
    for (const std::string &l : lines)
        width = std::max(width, (int32_t)font_text_width(l.c_str()) * w.scale);
    // Lines share only the gaps between them, so n lines take n font heights plus n - 1 spacings,
    // all times scale. For "HELLO|WORLD" with spacing 2 and scale 2 on the seven-row font: (2 x 7
    // + 1 x 2) x 2 = 32.
    height = ((int32_t)lines.size() * FONT_H + ((int32_t)lines.size() - 1) * w.spacing) * w.scale;
}

Bitmap *m_words_bitmap(const WordsLook &w) {
    Bitmap *b = m_allocbitmap(w.width, w.height, 8);
    memset(b->pixels, 0, (size_t)w.width * (size_t)w.height);
    // Zeroing both leaves every index outside 1..8 black. Each palette entry is 4 bytes with its
    // colour in bytes 1..3.
    memset(b->palette, 0, 1024);
    for (int r = 0; r < FONT_H; r++)
        for (int c = 0; c < 3; c++)
            b->palette[(1 + r) * 4 + 1 + c] =
                (uint8_t)(w.top[c] + (w.bottom[c] - w.top[c]) * r / (FONT_H - 1));
    for (int c = 0; c < 3; c++) b->palette[8 * 4 + 1 + c] = w.edge_colour[c];
    memcpy(b->master_palette, b->palette, 1024);

    // Letters first (row index + 1 in every covered pixel), then the edge
    // into the blank pixels around them.
    std::vector<std::string> lines = lines_of(w.words);
    int32_t block_w, block_h;
    words_extent(w, block_w, block_h);
    const int32_t m = words_margin(w);
    // Middle placement can go negative when the block is taller than the picture; those pixels are
    // dropped by the bounds test below.
    int32_t y = w.place == WORDS_TOP      ? m
                : w.place == WORDS_BOTTOM ? w.height - m - block_h
                                          : (w.height - block_h) / 2;
    std::vector<uint8_t> ink((size_t)w.width * (size_t)w.height, 0);
    for (const std::string &line : lines) {
        const int32_t lw = (int32_t)font_text_width(line.c_str()) * w.scale;
        const int32_t x0 = w.align == WORDS_LEFT    ? m
                           : w.align == WORDS_RIGHT ? w.width - m - lw
                                                    : (w.width - lw) / 2;
        for (size_t i = 0; i < line.size(); i++)
            for (int gy = 0; gy < FONT_H; gy++)
                for (int gx = 0; gx < FONT_W; gx++) {
                    if (!font_pixel(line[i], gx, gy)) continue;
                    for (int sy = 0; sy < w.scale; sy++)
                        for (int sx = 0; sx < w.scale; sx++) {
                            // Each character advances FONT_W + 1 font pixels, so one blank column
                            // separates glyphs.
                            int32_t px = x0 + ((int32_t)i * (FONT_W + 1) + gx) * w.scale + sx;
                            int32_t py = y + gy * w.scale + sy;
                            if (px < 0 || py < 0 || px >= w.width || py >= w.height) continue;
                            ink[(size_t)py * w.width + px] = (uint8_t)(1 + gy);
                        }
                }
        // Each line moves down by one font height plus the spacing, in font pixels times scale.
        y += (FONT_H + w.spacing) * w.scale;
    }
    // The edge pass below reads ink, not b->pixels, so edge pixels it writes are never taken for
    // letters and cannot grow into further edges.
    memcpy(b->pixels, ink.data(), ink.size());
    if (w.edge == WORDS_NONE) return b;
    auto inked = [&](int32_t x, int32_t yy) {
        return x >= 0 && yy >= 0 && x < w.width && yy < w.height &&
               ink[(size_t)yy * w.width + x] != 0;
    };
    for (int32_t py = 0; py < w.height; py++)
        for (int32_t px = 0; px < w.width; px++) {
            if (inked(px, py)) continue;
            bool edge = false;
            if (w.edge == WORDS_OUTLINE) {
                for (int dy = -1; dy <= 1 && !edge; dy++)
                    for (int dx = -1; dx <= 1 && !edge; dx++) edge = inked(px + dx, py + dy);
            } else {
                // m equals scale here, so this shifts the letters by one font pixel.
                edge = inked(px - m, py - m); // one font pixel down and to the right
            }
            if (edge) b->pixels[(size_t)py * w.width + px] = 8;
        }
    return b;
}
