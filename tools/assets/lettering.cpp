// lettering.cpp: words drawn from stroke distance fields.
#include "lettering.h"

#include "platform/font.h"

#include <algorithm>
#include <cmath>

float letter_height(float cell) {
    return FONT_H * cell;
}

void letter(Canvas &c, const char *text, float cx, float y, float cell, const Look &look) {
    float width = text_width(text, cell), height = letter_height(cell);
    // The left edge is rounded to a whole pixel. For example, cx = 64 and width = 60 give x = 34.
    float x = std::floor(cx - width * 0.5f + 0.5f);
    float radius = look.stroke * cell;
    // reach covers the glow out to four glow radii and the outline band plus a margin, and is
    // never below 2 px.
    float reach = std::max({look.glow_px * 4.0f, look.line_gap + look.line_px + 2.0f, 2.0f});
    // The field pads the text by reach + radius on every side, plus 2 px.
    int ox = (int)std::floor(x - reach - radius), oy = (int)std::floor(y - reach - radius);
    int w = (int)std::ceil(width + 2 * (reach + radius)) + 2;
    int h = (int)std::ceil(height + 2 * (reach + radius)) + 2;
    Field f(ox, oy, w, h);
    field_text(f, text, x, y, cell, radius, reach);
    const float lx = -0.6f, ly = -0.8f; // towards the light, top left
    for (int py = std::max(0, oy); py < std::min(c.h, oy + h); py++)
        for (int px = std::max(0, ox); px < std::min(c.w, ox + w); px++) {
            float d = f.at(px, py);
            // Beyond reach the distances are not exact, so nothing is drawn there.
            if (d > reach) continue;
            float cover = f.cover(px, py);
            V3 out{0, 0, 0};
            if (cover > 0) {
                float v = clamp01(((float)py + 0.5f - y) / height);
                V3 col = mix(look.top, look.bottom, v) * look.fill;
                if (look.bevel > 0) {
                    // Central differences give the outward slope of the distance. Near the field's
                    // edge, the far value makes len huge, so the len < 10 check leaves such pixels
                    // unlit.
                    float gx = f.at(px + 1, py) - f.at(px - 1, py);
                    float gy = f.at(px, py + 1) - f.at(px, py - 1);
                    float len = std::sqrt(gx * gx + gy * gy);
                    float lit = 0;
                    if (len > 1e-3f && len < 10) lit = (gx * lx + gy * ly) / len;
                    // depth runs from 0 at the stroke's edge to 1 at one radius inside, so the
                    // light fades toward the middle, which darkens by a quarter of bevel.
                    float depth = clamp01(-d / std::max(radius, 1.0f));
                    col = col * (1.0f + look.bevel * (0.8f * lit * (1.0f - depth) - 0.25f * depth));
                }
                if (look.scan > 0 && (py & 1)) col = col * (1.0f - look.scan);
                out = out + col * cover;
            }
            if (look.glow_px > 0 && d > 0)
                out = out + look.glow * std::exp(-d / look.glow_px) * (1 - cover);
            if (look.line_px > 0) {
                // The band peaks where d equals line_gap and is line_px wide plus a pixel of
                // anti-aliasing.
                float band = clamp01(look.line_px * 0.5f + 0.5f - std::fabs(d - look.line_gap));
                out = out + look.line * band;
            }
            c.add(px, py, out);
        }
}
