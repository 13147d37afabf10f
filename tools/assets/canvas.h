// canvas.h: full-colour drawing surfaces, colour gradients, distance fields for
// lettering, and the reduction of a drawing to a 256-colour picture.
//
//   Canvas c(128, 128);
//   c.at(x, y) = gradient(stops, t);              // colours 0..1
//   Field f(0, 0, 128, 128);
//   field_text(f, "CODE", x, y, 4.0f, 2.0f, 12.0f);  // strokes of 4-px font cells
//   float cover = f.cover(x, y);                  // anti-aliased coverage 0..1
//   Picture p = quantize(c);                      // median cut, black kept exact
#pragma once
#include "picture.h"

#include <initializer_list>
#include <vector>

struct V3 {
    float r, g, b;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline V3 operator*(V3 a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline V3 operator*(V3 a, V3 b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline V3 mix(V3 a, V3 b, float t) {
    return a + (b - a) * t;
}
// 0xRRGGBB as a colour 0..1.
V3 rgb(unsigned hex);
float clamp01(float v);
float smooth(float e0, float e1, float v); // smoothstep

struct Stop {
    float t;
    V3 c;
};
using Gradient = std::vector<Stop>;
// Colour at t (0..1) along stops sorted by t.
V3 gradient(const Gradient &g, float t);

struct Canvas {
    int w, h;
    std::vector<V3> p;
    Canvas(int w, int h, V3 fill = {0, 0, 0});
    V3 &at(int x, int y) { return p[(size_t)y * w + x]; }
    const V3 &at(int x, int y) const { return p[(size_t)y * w + x]; }
    // Adds light where (x, y) is inside; silently ignores the rest.
    void add(int x, int y, V3 c);
};

// Box blur repeated three times (close to a Gaussian of about `radius` px).
// `wrap` makes it seamless for tileable pictures.
void blur(Canvas &c, int radius, bool wrap);

// Reduces to at most 256 colours by median cut in the 6-bit space the show
// keeps. Pure black, if present, becomes index 0.
Picture quantize(const Canvas &c);

// Signed distances in pixels to a set of strokes (negative inside), over the
// rectangle of w x h pixels whose top-left pixel is (ox, oy) of the drawing.
struct Field {
    int ox, oy, w, h;
    std::vector<float> d;
    Field(int ox, int oy, int w, int h);
    // Distance at pixel (x, y) of the drawing; far away outside the rectangle.
    float at(int x, int y) const {
        x -= ox, y -= oy;
        return x < 0 || y < 0 || x >= w || y >= h ? 1e9f : d[(size_t)y * w + x];
    }
    // Anti-aliased coverage of the strokes at a pixel.
    float cover(int x, int y) const { return clamp01(0.5f - at(x, y)); }
};

// Adds the strokes of one line of text: font cells of `cell` px with the top-left
// corner at (x, y), strokes of `radius` px around the cell centres; distances are
// exact up to `reach` px outside the strokes.
void field_text(Field &f, const char *text, float x, float y, float cell, float radius,
                float reach);
// Adds one capsule stroke from (ax, ay) to (bx, by).
void field_segment(Field &f, float ax, float ay, float bx, float by, float radius, float reach);
// Width in px of a line of text in cells of `cell` px.
float text_width(const char *text, float cell);
