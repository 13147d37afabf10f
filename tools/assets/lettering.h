// lettering.h: drawing words with the generator's font: filled, glowing,
// outlined or bevelled strokes, laid onto a canvas additively.
//
//   Look look;  look.top = rgb(0xFFFFFF);  look.glow = rgb(0x2040FF);  look.glow_px = 4;
//   letter(canvas, "CODE", 64.0f, 40.0f, 4.0f, look);   // centred on x = 64, top at y = 40
#pragma once
#include "canvas.h"

struct Look {
    float stroke = 0.45f;             // stroke radius in font cells
    V3 top{1, 1, 1}, bottom{1, 1, 1}; // fill colour from the top to the bottom of the line
    float fill = 1;                   // strength of the fill
    V3 glow{0, 0, 0};                 // halo outside the strokes
    float glow_px = 0;
    V3 line{0, 0, 0}; // outline: a band line_gap px outside the strokes
    float line_px = 0, line_gap = 0;
    float bevel = 0; // lighting from the top left on the fill, 0..1
    float scan = 0;  // darkening of every other row of the fill, 0..1
};

// Draws one line of text centred on cx with its top at y, in font cells of `cell` px.
void letter(Canvas &c, const char *text, float cx, float y, float cell, const Look &look);
// Height in px of a line of text in cells of `cell` px.
float letter_height(float cell);
