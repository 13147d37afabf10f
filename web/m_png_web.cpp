// m_png_web.cpp: the PNG decoder of the browser build. The page decodes each
// PNG it is given (web/qv.js: a palette PNG exactly, index for index; any
// other through the browser's image decoder) and hands the pixels over with
// qv_add_picture before a show can name the file. png_decode then finds the
// picture by the file's bytes, whatever path the timeline reads it through.
// A picture of more than 256 colours is reduced by the program's own
// reduction (m_png.cpp), as natively.
#include "platform/m_png.h"

#include <emscripten.h>
#include <string>
#include <unordered_map>

namespace {

struct Decoded {
    PngPicture picture;
    std::string why; // set when the page could not decode the file or it cannot be used
};

// Keyed by the whole file, so only the very bytes the page decoded match.
std::unordered_map<std::string, Decoded> decoded;

} // namespace

extern "C" {

// The page's decoding of the PNG file `file` (size bytes), named `name` in
// the message: w x h pixels in px, palette indices with `pal` (256 RGB
// entries, transparency already over black) when indexed, else RGBA. `why`
// non-empty: the page could not decode it, and says why. Returns "" when the
// picture was decoded, else the message for the page to show.
EMSCRIPTEN_KEEPALIVE const char *qv_add_picture(const uint8_t *file, int size, const char *name,
                                                int w, int h, int indexed, const uint8_t *px,
                                                const uint8_t *pal, const char *why) {
    static std::string message;
    Decoded d;
    d.why = why;
    if (d.why.empty() && (w < 1 || h < 1 || w > PNG_MAX_SIDE || h > PNG_MAX_SIDE))
        d.why = std::to_string(w) + "x" + std::to_string(h) + " is not a picture size the " +
                "effects take (1 to " + std::to_string(PNG_MAX_SIDE) + " a side)";
    if (d.why.empty()) {
        PngPicture &p = d.picture;
        p.w = w;
        p.h = h;
        p.indexed = indexed != 0;
        size_t n = (size_t)w * h;
        p.px.assign(px, px + (p.indexed ? n : n * 4));
        if (p.indexed)
            std::copy(pal, pal + 256 * 3, p.pal);
        else
            png_over_black(p);
    }
    message = d.why.empty() ? "" : std::string(name) + ": " + d.why;
    decoded[std::string((const char *)file, (size_t)size)] = std::move(d);
    return message.c_str();
}

} // extern "C"

bool png_decode(const uint8_t *data, size_t size, const std::string &name, PngPicture &out,
                std::string &error) {
    out = PngPicture{};
    if (!png_is_png(data, size)) {
        error = name + ": not a PNG file";
        return false;
    }
    auto it = decoded.find(std::string((const char *)data, size));
    if (it == decoded.end()) {
        error = name + ": the page has not decoded this PNG (add it with the file picker)";
        return false;
    }
    if (!it->second.why.empty()) {
        error = name + ": " + it->second.why;
        return false;
    }
    out = it->second.picture;
    return true;
}

bool png_read_size(const std::string &path, int &w, int &h, std::string &error) {
    std::vector<uint8_t> bytes;
    PngPicture p;
    if (!png_read_bytes(path, bytes, error) ||
        !png_decode(bytes.data(), bytes.size(), path, p, error))
        return false;
    w = p.w;
    h = p.h;
    return true;
}

// The page has decoded the whole picture already.
Bitmap *png_load_bitmap(const uint8_t *data, size_t size, const std::string &name, bool dither,
                        std::string &error) {
    PngPicture p;
    if (!png_decode(data, size, name, p, error)) return nullptr;
    return png_to_bitmap(p, dither);
}
