// m_png.cpp: what every build does with a decoded PNG: reading the file,
// compositing over black, and the reduction to a palette picture. The decoder
// and the quantiser come from the build (m_png_lib.cpp natively).
#include "m_png.h"

#include "m_mem.h"

#include <algorithm>
#include <cstring>

namespace {

void set_palette(Bitmap *b, const uint8_t *pal8) {
    for (int i = 0; i < 256; i++) {
        uint8_t *e = b->palette + i * 4;
        e[0] = 0;
        for (int k = 0; k < 3; k++) e[1 + k] = pal8[i * 3 + k] >> 2;
        memcpy(b->master_palette + i * 4, e, 4);
    }
}

// A colour at six bits a component, as one 18-bit key.
uint32_t key6(const uint8_t *c) {
    return (uint32_t)(c[0] >> 2) << 12 | (uint32_t)(c[1] >> 2) << 6 | (uint32_t)(c[2] >> 2);
}

} // namespace

bool png_is_png(const uint8_t *data, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return size >= 8 && memcmp(data, signature, 8) == 0;
}

bool png_read_bytes(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
    std::string why;
    bool missing;
    if (m_readwhole(path, PNG_MAX_FILE, "picture file", bytes, why, missing)) return true;
    error = path + ": " + why;
    return false;
}

bool png_read_file(const std::string &path, PngPicture &out, std::string &error) {
    std::vector<uint8_t> bytes;
    return png_read_bytes(path, bytes, error) &&
           png_decode(bytes.data(), bytes.size(), path, out, error);
}

void png_over_black(PngPicture &p) {
    size_t n = (size_t)p.w * p.h;
    for (size_t i = 0; i < n; i++) {
        unsigned a = p.px[i * 4 + 3];
        for (int k = 0; k < 3; k++) p.px[i * 3 + k] = (uint8_t)((p.px[i * 4 + k] * a + 127) / 255);
    }
    p.px.resize(n * 3);
}

bool png_fits_palette(const PngPicture &p) {
    if (p.indexed) return true;
    std::vector<bool> seen(1 << 18);
    size_t n = (size_t)p.w * p.h, colours = 0;
    for (size_t i = 0; i < n; i++) {
        uint32_t k = key6(&p.px[i * 3]);
        if (!seen[k] && ++colours > 256) return false;
        seen[k] = true;
    }
    return true;
}

std::vector<uint8_t> png_rgb(const PngPicture &p) {
    if (!p.indexed) return p.px;
    std::vector<uint8_t> rgb(p.px.size() * 3);
    for (size_t i = 0; i < p.px.size(); i++) memcpy(&rgb[i * 3], &p.pal[p.px[i] * 3], 3);
    return rgb;
}

Bitmap *png_to_bitmap(const PngPicture &p, bool dither) {
    Bitmap *b = m_allocbitmap(p.w, p.h, 8);
    size_t n = (size_t)p.w * p.h;
    if (p.indexed) {
        memcpy(b->pixels, p.px.data(), n);
        set_palette(b, p.pal);
        return b;
    }
    uint8_t pal8[256 * 3] = {};
    if (!png_fits_palette(p)) {
        if (!png_quantise(p, dither, b->pixels, pal8))
            m_fatalerror("this build cannot reduce a PNG picture to 256 colours");
        set_palette(b, pal8);
        return b;
    }
    // At most 256 colours at six bits: an exact palette, sorted by colour.
    std::vector<uint32_t> colours;
    std::vector<bool> seen(1 << 18);
    for (size_t i = 0; i < n; i++) {
        uint32_t k = key6(&p.px[i * 3]);
        if (!seen[k]) seen[k] = true, colours.push_back(k);
    }
    std::sort(colours.begin(), colours.end());
    std::vector<uint8_t> index(1 << 18);
    for (size_t i = 0; i < colours.size(); i++) {
        index[colours[i]] = (uint8_t)i;
        for (int k = 0; k < 3; k++)
            pal8[i * 3 + k] = (uint8_t)((colours[i] >> (12 - 6 * k) & 63) << 2);
    }
    for (size_t i = 0; i < n; i++) b->pixels[i] = index[key6(&p.px[i * 3])];
    set_palette(b, pal8);
    return b;
}
