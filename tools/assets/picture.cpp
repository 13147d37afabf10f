// picture.cpp: palette pictures and the PCX writer.
#include "picture.h"

Picture picture_make(int w, int h) {
    Picture p;
    p.w = w;
    p.h = h;
    // Every pixel starts as index 0, and the 768-byte palette (256 × r, g, b) starts all black.
    p.px.assign((size_t)w * h, 0);
    p.pal.assign(768, 0);
    return p;
}

static uint8_t clamp8(int v) {
    return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void palette_set(Picture &p, int index, int r, int g, int b) {
    // Components are clamped, so 300 is stored as 255 and -5 as 0.
    p.pal[index * 3 + 0] = clamp8(r);
    p.pal[index * 3 + 1] = clamp8(g);
    p.pal[index * 3 + 2] = clamp8(b);
}

std::vector<uint8_t> pcx_encode(const Picture &p) {
    std::vector<uint8_t> out(128, 0);
    out[0] = 10; // manufacturer
    out[1] = 5;  // version with a 256-colour palette
    out[2] = 1;  // run-length encoding
    out[3] = 8;  // bits per pixel
    auto put16 = [&](int at, int v) {
        out[at] = (uint8_t)(v & 255);
        out[at + 1] = (uint8_t)(v >> 8);
    };
    // PCX stores the inclusive maximum coordinates, hence w - 1 and h - 1.
    put16(8, p.w - 1);
    put16(10, p.h - 1);
    put16(12, 72);
    put16(14, 72);
    out[65] = 1; // planes
    // Bytes per line equals the width because there is one 8-bit plane.
    put16(66, p.w);
    put16(68, 1); // colour palette
    out.reserve(128 + p.px.size() + 769);
    for (int y = 0; y < p.h; y++) {
        const uint8_t *row = &p.px[(size_t)y * p.w];
        int x = 0;
        while (x < p.w) {
            uint8_t v = row[x];
            int n = 1;
            while (x + n < p.w && n < 63 && row[x + n] == v) n++;
            // A lone byte with both top bits set would be read as a count, so it is written as a
            // run of one: 0xC5 becomes C1 C5.
            if (n > 1 || (v & 0xC0) == 0xC0) {
                out.push_back((uint8_t)(0xC0 | n));
                out.push_back(v);
            } else {
                out.push_back(v);
            }
            x += n;
        }
    }
    // The palette after the pixel stream starts with the byte 12.
    out.push_back(12);
    out.insert(out.end(), p.pal.begin(), p.pal.end());
    return out;
}
