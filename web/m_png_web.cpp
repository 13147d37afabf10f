// m_png_web.cpp: PNG pictures in the browser build. Emscripten brings no
// PNG or quantisation library here, so the browser version reads PCX
// pictures only: a PNG is recognised and refused with a message that says so.
#include "platform/m_png.h"

#include <cstring>

bool png_is_png(const uint8_t *data, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return size >= 8 && memcmp(data, signature, 8) == 0;
}

static bool refuse(const std::string &name, std::string &error) {
    error = name + ": the browser version reads PCX pictures only; convert this PNG to PCX";
    return false;
}

bool png_decode(const uint8_t *, size_t, const std::string &name, PngPicture &,
                std::string &error) {
    return refuse(name, error);
}

bool png_read_file(const std::string &path, PngPicture &, std::string &error) {
    return refuse(path, error);
}

bool png_read_size(const std::string &path, int &, int &, std::string &error) {
    return refuse(path, error);
}

// Never reached: no PngPicture is ever decoded in this build.
std::vector<uint8_t> png_rgb(const PngPicture &p) {
    return std::vector<uint8_t>((size_t)p.w * (size_t)p.h * 3, 0);
}

Bitmap *png_to_bitmap(const PngPicture &p, bool) {
    return m_allocbitmap(p.w, p.h, 8);
}
