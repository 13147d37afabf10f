// m_pcx.cpp: PCX decoding into depth-8 bitmaps.
#include "m_pcx.h"

#include "m_png.h"
#include "px_kernels.h"

#include <cinttypes>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

#if PX_SSE2
#include <emmintrin.h>
#endif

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

    m_reserve_bitmap(m_bitmap_size((int32_t)width, (int32_t)height, 8), name);
    Bitmap *b = (Bitmap *)m_alloc(sizeof(Bitmap));
    b->width = (int32_t)width;
    b->height = (int32_t)height;
    size_t total = (size_t)width * height;
    b->pixels = (uint8_t *)m_alloc(total);
    uint8_t *const pixels = b->pixels;
    size_t n = 0, pos = 128;
#if PX_SSE2
    // Sixteen bytes at a time while no run marker (0xC0 and above) comes:
    // all sixteen are stored, and those after a marker are written again by
    // what follows, since every pixel up to `total` is written in order. The
    // run at the marker is stored the same way, as 64 bytes of its value (a
    // count is at most 63). The limits keep both stores inside the picture
    // and the sixteen bytes, and the value after a marker among them, inside
    // the file.
    if (total >= 80 && size >= 128 + 17) {
        const size_t n_stop = total - 80, pos_stop = size - 17;
        const __m128i c0 = _mm_set1_epi8((char)0xC0);
        while (n <= n_stop && pos <= pos_stop) {
            const __m128i x = _mm_loadu_si128((const __m128i *)(data + pos));
            _mm_storeu_si128((__m128i *)(pixels + n), x);
            const unsigned marks =
                (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, c0), c0));
            if (!marks) {
                n += 16;
                pos += 16;
                continue;
            }
            const unsigned literals = (unsigned)__builtin_ctz(marks);
            n += literals;
            pos += literals;
            const __m128i v = _mm_set1_epi64x((long long)(data[pos + 1] * 0x0101010101010101ull));
            uint8_t *d = pixels + n;
            _mm_storeu_si128((__m128i *)d, v);
            _mm_storeu_si128((__m128i *)(d + 16), v);
            _mm_storeu_si128((__m128i *)(d + 32), v);
            _mm_storeu_si128((__m128i *)(d + 48), v);
            n += data[pos] & 0x3F;
            pos += 2;
        }
    }
#endif
    Reader r{data, size, pos};
    while (n < total) {
        uint8_t v = r.next();
        if ((v & 0xC0) == 0xC0) {
            size_t count = v & 0x3F;
            uint8_t value = r.next();
            if (count > total - n) count = total - n; // a run is cut at the buffer's end
            memset(pixels + n, value, count);
            n += count;
        } else {
            pixels[n++] = v;
        }
    }
    // Damaged files are still used as they read, with one warning a file.
    size_t pixels_end = r.pos;
    if (pixels_end > size)
        m_warnf("%s: the pixel data ends early (the file has %zu bytes); the missing pixels and "
                "the palette read as 255",
                name, size);
    else if (pixels_end + 769 > size)
        m_warnf("%s: the palette ends early (the file has %zu of %zu bytes); the missing "
                "entries read as 255",
                name, size, pixels_end + 769);
    else if (data[pixels_end] != 12)
        m_warnf("%s: the palette marker is missing (byte %zu is %u, not 12)", name, pixels_end,
                data[pixels_end]);
    r.next(); // palette marker
    b->palette = (uint8_t *)m_alloc(1024);
    b->master_palette = (uint8_t *)m_alloc(1024);
    const bool whole = r.pos <= size && size - r.pos >= 768; // else reads past the end give 255
    for (int i = 0; i < 256; i++) {
        uint8_t *e = b->palette + i * 4;
        e[0] = 0;
        if (whole) {
            const uint8_t *c = data + r.pos + (size_t)i * 3;
            e[1] = c[0] >> 2;
            e[2] = c[1] >> 2;
            e[3] = c[2] >> 2;
        } else {
            e[1] = r.next() >> 2;
            e[2] = r.next() >> 2;
            e[3] = r.next() >> 2;
        }
    }
    memcpy(b->master_palette, b->palette, 1024);
    b->depth = 8;
    return b;
}

uint64_t pcx_max_file_size(unsigned width, unsigned height) {
    return 128 + 2 * (uint64_t)width * height + 769 + PCX_SLACK;
}

Bitmap *m_loadbitmap(const char *path, bool dither) {
    std::string full = m_datapath(path);
    uint64_t size;
    int fd = m_opendata(full, size);
    std::string why;
    // The header gives the size first, so no file is read beyond what its
    // picture can need (a huge or endless file would otherwise fill memory).
    std::vector<uint8_t> bytes;
    bool ok = m_readinput(fd, 128, bytes, why);
    bool png = ok && png_is_png(bytes.data(), bytes.size());
    if (ok && png) {
        if (size > M_MAX_RAW_FILE) {
            close(fd);
            m_fatalf("PNG file too large (%" PRIu64 " bytes, at most %" PRIu64 "):%s", size,
                     M_MAX_RAW_FILE, full.c_str());
        }
        ok = m_readinput(fd, size - bytes.size(), bytes, why);
    } else if (ok && bytes.size() == 128) {
        uint64_t most =
            pcx_max_file_size(le16(bytes.data(), 128, 8) + 1u, le16(bytes.data(), 128, 10) + 1u);
        if (size > most) {
            close(fd);
            m_fatalf("PCX file larger than its picture can need (%" PRIu64
                     " bytes, at most %" PRIu64 "):%s",
                     size, most, full.c_str());
        }
        // Into a buffer that is not cleared first: every byte is read over.
        std::unique_ptr<uint8_t[]> file(new uint8_t[size]);
        memcpy(file.get(), bytes.data(), 128);
        uint64_t got;
        ok = m_readto(fd, file.get() + 128, size - 128, got, why);
        close(fd);
        if (!ok) m_fatalf("Cannot read %s: %s", full.c_str(), why.c_str());
        return pcx_decode(file.get(), 128 + got, full.c_str());
    }
    close(fd);
    if (!ok) m_fatalf("Cannot read %s: %s", full.c_str(), why.c_str());
    if (png) {
        std::string error;
        Bitmap *b = png_load_bitmap(bytes.data(), bytes.size(), full, dither, error);
        if (!b) m_fatalf("%s", error.c_str());
        return b;
    }
    return pcx_decode(bytes.data(), bytes.size(), full.c_str());
}

bool m_picture_size(const std::string &path, int32_t &w, int32_t &h, std::string &error) {
    uint8_t head[128];
    // Opened as every input is: a FIFO or a device is refused, never waited on.
    uint64_t size, got = 0;
    std::string why;
    bool missing;
    int fd = m_openinput(path, size, why, missing);
    bool read = fd >= 0 && m_readto(fd, head, sizeof head, got, why);
    if (fd >= 0) close(fd);
    if (!read) {
        error = path + ": " + why;
        return false;
    }
    if (png_is_png(head, got)) {
        int pw, ph;
        if (!png_read_size(path, pw, ph, error)) return false;
        w = pw;
        h = ph;
        return true;
    }
    if (got < 128 || head[0] != 10 || head[2] != 1 || head[3] != 8 || head[65] != 1) {
        error = path + ": not a PNG or an 8-bit single-plane RLE PCX picture";
        return false;
    }
    w = (int32_t)(head[8] | head[9] << 8) - (int32_t)(head[4] | head[5] << 8) + 1;
    h = (int32_t)(head[10] | head[11] << 8) - (int32_t)(head[6] | head[7] << 8) + 1;
    return true;
}
