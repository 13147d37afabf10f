// picture.h: an 8-bit palette picture in memory and its PCX encoding.
//
//   Picture p = picture_make(128, 128);
//   p.px[y * p.w + x] = 5;  palette_set(p, 5, 255, 128, 0);
//   std::vector<uint8_t> file = pcx_encode(p);
//
// Palette components are 8-bit (0..255); the show's loader keeps the top six bits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Picture {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> px;  // w * h palette indices, rows top to bottom
    std::vector<uint8_t> pal; // 256 x (r, g, b)
};

Picture picture_make(int w, int h);
void palette_set(Picture &p, int index, int r, int g, int b);

// The file bytes: 128-byte header, run-length stream (runs never cross a row),
// marker 12, 768 palette bytes.
std::vector<uint8_t> pcx_encode(const Picture &p);
