// m_pcx.cpp: PCX decoding into depth-8 bitmaps.
#include "m_pcx.h"

#include "m_png.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t pos;
    // A file that ends early reads as 255 from there on.
    uint8_t next() { return pos < size ? data[pos++] : (pos++, 255); }
};

unsigned le16(const uint8_t *d, size_t size, size_t at) {
    unsigned lo = at < size ? d[at] : 255, hi = at + 1 < size ? d[at + 1] : 255;
    return lo | (hi << 8);
}

} // namespace

Bitmap *pcx_decode(const uint8_t *data, size_t size, const char *name) {
    // Only the layout this decoder reads right is accepted: one continuous
    // run-length stream of 8-bit indices whose rows are exactly `width` long.
    if (size < 128) m_fatalf("PCX file too short for its header:%s", name);
    unsigned xmin = le16(data, size, 4), ymin = le16(data, size, 6);
    unsigned xmax = le16(data, size, 8), ymax = le16(data, size, 10);
    unsigned bpl = le16(data, size, 66);
    if (data[0] != 10 || data[2] != 1 || data[3] != 8 || data[65] != 1)
        m_fatalf("Not an 8-bit single-plane RLE PCX picture:%s", name);
    if (xmin != 0 || ymin != 0) m_fatalf("PCX picture must start at (0,0):%s", name);
    unsigned width = xmax + 1, height = ymax + 1;
    if (width > PCX_MAX_SIDE || height > PCX_MAX_SIDE)
        m_fatalf("PCX picture larger than %dx%d:%s", PCX_MAX_SIDE, PCX_MAX_SIDE, name);
    if (bpl != width) m_fatalf("PCX bytes per line differ from the width:%s", name);

    Bitmap *b = (Bitmap *)m_alloc(sizeof(Bitmap));
    b->width = (int32_t)width;
    b->height = (int32_t)height;
    size_t total = (size_t)width * height;
    b->pixels = (uint8_t *)m_alloc(total);
    Reader r{data, size, 128};
    size_t n = 0;
    while (n < total) {
        uint8_t v = r.next();
        if ((v & 0xC0) == 0xC0) {
            size_t count = v & 0x3F;
            uint8_t value = r.next();
            if (count > total - n) count = total - n; // a run is cut at the buffer's end
            memset(b->pixels + n, value, count);
            n += count;
        } else {
            b->pixels[n++] = v;
        }
    }
    r.next(); // palette marker, not checked
    b->palette = (uint8_t *)m_alloc(1024);
    b->master_palette = (uint8_t *)m_alloc(1024);
    for (int i = 0; i < 256; i++) {
        uint8_t *e = b->palette + i * 4;
        e[0] = 0;
        e[1] = r.next() >> 2;
        e[2] = r.next() >> 2;
        e[3] = r.next() >> 2;
        memcpy(b->master_palette + i * 4, e, 4);
    }
    b->depth = 8;
    return b;
}

Bitmap *m_loadbitmap(const char *path, bool dither) {
    std::string full = m_datapath(path);
    FILE *f = fopen(full.c_str(), "rb");
    if (!f) m_fatalf("File not found:%s", full.c_str());
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    fclose(f);
    if (png_is_png(bytes.data(), bytes.size())) {
        PngPicture p;
        std::string error;
        if (!png_decode(bytes.data(), bytes.size(), full, p, error)) m_fatalf("%s", error.c_str());
        return png_to_bitmap(p, dither);
    }
    return pcx_decode(bytes.data(), bytes.size(), full.c_str());
}
