// art.cpp: the drawings of every picture slot and of the frame picture.
#include "art.h"

#include <cmath>

static void gradient_palette(Picture &p, int slot) {
    double hue = slot * 0.61803398875;
    for (int i = 0; i < 256; i++) {
        double t = i / 255.0;
        palette_set(p, i, (int)(255 * t * (0.5 + 0.5 * std::sin(6.2831853 * hue))),
                    (int)(255 * t * (0.5 + 0.5 * std::sin(6.2831853 * (hue + 0.33)))),
                    (int)(255 * t * (0.5 + 0.5 * std::sin(6.2831853 * (hue + 0.67)))));
    }
}

Picture art_picture(int slot, PictureSize size) {
    Picture p = picture_make(size.w, size.h);
    if (slot == 109 || slot == 156) return p;
    if (slot == 154) {
        for (int i = 0; i < 256; i++) palette_set(p, i, 255, 255, 255);
        return p;
    }
    gradient_palette(p, slot);
    const double k = 6.283185307179586;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            double v = std::sin(k * x / p.w * 2) + std::sin(k * y / p.h * 3) +
                       std::sin(k * (x / (double)p.w + y / (double)p.h));
            p.px[(size_t)y * p.w + x] = (uint8_t)std::lround((v + 3) / 6 * 255);
        }
    return p;
}

std::vector<uint8_t> art_border() {
    std::vector<uint8_t> out(320 * 200 * 4, 0);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            uint8_t *px = &out[(y * 320 + x) * 4];
            px[1] = (uint8_t)(40 + y / 2);
            px[2] = (uint8_t)(20 + x / 4);
            px[3] = 90;
        }
    return out;
}
