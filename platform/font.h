// font.h: the program's own 5 x 7 bitmap font, drawn by hand: the asset generator
// letters its pictures with it, and timelines set words into pictures with it (m_words.h).
//
//   if (font_pixel('Q', x, y)) ...        // x 0..4, y 0..6
//   int w = font_text_width("CODE");      // in font cells, 1 column between letters
//
// Covers A-Z, 0-9, space and . , ! ? - : ' / & +; anything else is blank.
#pragma once

constexpr int FONT_W = 5;
constexpr int FONT_H = 7;

bool font_pixel(char c, int x, int y);
// Whether c (or its capital) has a glyph; space counts.
bool font_has(char c);
// Width in font pixels of a line of text with one blank column between letters.
int font_text_width(const char *text);
