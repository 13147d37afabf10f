// m_words.h: words set into a palette picture with the program's font
// (font.h), for timelines that bring their own titles, credits and scrollers.
//
//   WordsLook w;  w.width = 160;  w.height = 32;  w.words = "HELLO|WORLD";
//   w.scale = 2;  w.align = WORDS_CENTRE;  w.edge = WORDS_OUTLINE;
//   Bitmap *b = m_words_bitmap(w);      // depth 8, 160 x 32
//
// The picture: index 0 is black (the background, which adding leaves
// unchanged); the letters' pixels take indices 1..7, one for each of the
// font's seven rows, coloured along the ramp from `top` to `bottom`
// (6-bit components, index 1 + r is top + (bottom - top) x r / 6, rounded
// toward zero); an outline or shadow takes index 8. Every other index is black.
#pragma once
#include "m_mem.h"

#include <cstdint>
#include <string>

enum WordsAlign : int32_t { WORDS_LEFT, WORDS_CENTRE, WORDS_RIGHT };
enum WordsPlace : int32_t { WORDS_TOP, WORDS_MIDDLE, WORDS_BOTTOM };
enum WordsEdge : int32_t { WORDS_NONE, WORDS_OUTLINE, WORDS_SHADOW };

struct WordsLook {
    int32_t width = 0, height = 0;
    std::string words;                // '|' starts a new line
    WordsAlign align = WORDS_CENTRE;  // each line across the picture
    WordsPlace place = WORDS_MIDDLE;  // the block of lines up and down
    int32_t spacing = 2;              // blank rows between lines, in font pixels
    int32_t scale = 2;                // each font pixel as scale x scale pixels
    uint8_t top[3] = {63, 63, 63};    // the letters' colour at the top of a line
    uint8_t bottom[3] = {36, 44, 63}; // and at its bottom
    WordsEdge edge = WORDS_OUTLINE;
    uint8_t edge_colour[3] = {8, 10, 28};
    bool operator==(const WordsLook &) const = default;
};

// Room kept free at every side for the edge, in pixels: 1 for the outline
// (a ring of one pixel), `scale` for the shadow (the letters one font pixel
// down and to the right).
int32_t words_margin(const WordsLook &w);
// The width of the widest line and the height of all lines, in pixels.
void words_extent(const WordsLook &w, int32_t &width, int32_t &height);
// The picture; words that do not fit are cut at its edges.
Bitmap *m_words_bitmap(const WordsLook &w);
