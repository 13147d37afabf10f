// m_png.cpp: what every build does with a decoded PNG: reading the file,
// compositing over black, and the reduction to a palette picture. The decoder
// and the quantiser come from the build (m_png_lib.cpp natively).
#include "m_png.h"

#include "m_mem.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// A colour at six bits a component, as one 18-bit key.
uint32_t key6(const uint8_t *c) {
    return (uint32_t)(c[0] >> 2) << 12 | (uint32_t)(c[1] >> 2) << 6 | (uint32_t)(c[2] >> 2);
}

// One colour of the histogram.
struct Seen {
    uint32_t key, count;
};

int comp(uint32_t key, int axis) {
    return (int)(key >> (12 - 6 * axis) & 63);
}

// A box of the median cut: entries [begin, end) of the colours seen.
struct Box {
    size_t begin, end;
    double spread; // sum of squared distances from its mean, all three axes
    int axis;      // the axis of the largest spread
};

Box make_box(const std::vector<Seen> &seen, size_t begin, size_t end) {
    Box b{begin, end, 0, 0};
    double best = -1;
    for (int a = 0; a < 3; a++) {
        double n = 0, s = 0, s2 = 0;
        for (size_t i = begin; i < end; i++) {
            double v = comp(seen[i].key, a), c = seen[i].count;
            n += c;
            s += c * v;
            s2 += c * v * v;
        }
        double spread = s2 - s * s / n;
        b.spread += spread;
        if (spread > best) best = spread, b.axis = a;
    }
    return b;
}

// The nearest entry of `pal6` (n entries) to the colour (r, g, b), the lower
// entry on a tie.
int nearest_entry(const std::vector<uint8_t> &pal6, int n, int r, int g, int b) {
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < n; i++) {
        const uint8_t *e = &pal6[(size_t)i * 3];
        int dr = e[0] - r, dg = e[1] - g, db = e[2] - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < best_d) best_d = d, best = i;
    }
    return best;
}

// An 8 x 8 ordered-dither matrix, thresholds 0..63.
const uint8_t BAYER[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                             {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                             {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                             {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

} // namespace

void PngColours::add(const uint8_t *rgb, size_t n) {
    for (size_t i = 0; i < n; i++) {
        uint32_t &c = count[key6(rgb + i * 3)];
        distinct += c == 0;
        c++;
    }
}

void png_plan(const PngColours &c, bool dither, PngMapping &m) {
    m = PngMapping{};
    m.dither = dither;
    m.entry.assign(1u << 18, 0);
    std::vector<Seen> seen;
    seen.reserve(c.distinct);
    for (uint32_t k = 0; k < (1u << 18); k++)
        if (c.count[k]) seen.push_back({k, c.count[k]});
    if (seen.size() <= 256) {
        // Exact: each colour its entry, sorted by colour (black first).
        m.exact = true;
        for (size_t i = 0; i < seen.size(); i++) {
            m.entry[seen[i].key] = (uint8_t)i;
            for (int a = 0; a < 3; a++) m.pal8[i * 3 + a] = (uint8_t)(comp(seen[i].key, a) << 2);
        }
        return;
    }
    // Median cut: the box of the largest spread is split at the median of
    // its widest axis, until there are 256.
    std::vector<Box> boxes{make_box(seen, 0, seen.size())};
    while (boxes.size() < 256) {
        size_t pick = SIZE_MAX;
        for (size_t i = 0; i < boxes.size(); i++)
            if (boxes[i].end - boxes[i].begin > 1 &&
                (pick == SIZE_MAX || boxes[i].spread > boxes[pick].spread))
                pick = i;
        if (pick == SIZE_MAX) break;
        Box b = boxes[pick];
        const int a = b.axis;
        std::sort(seen.begin() + (long)b.begin, seen.begin() + (long)b.end,
                  [a](const Seen &x, const Seen &y) {
                      int cx = comp(x.key, a), cy = comp(y.key, a);
                      return cx != cy ? cx < cy : x.key < y.key;
                  });
        uint64_t total = 0, run = 0;
        for (size_t i = b.begin; i < b.end; i++) total += seen[i].count;
        size_t cut = b.begin + 1;
        for (size_t i = b.begin; i + 1 < b.end; i++) {
            run += seen[i].count;
            cut = i + 1;
            if (2 * run >= total) break;
        }
        boxes[pick] = make_box(seen, b.begin, cut);
        boxes.push_back(make_box(seen, cut, b.end));
    }
    const int n = (int)boxes.size();
    std::vector<uint64_t> sums((size_t)n * 4);
    for (int i = 0; i < n; i++)
        for (size_t j = boxes[(size_t)i].begin; j < boxes[(size_t)i].end; j++) {
            uint64_t *s = &sums[(size_t)i * 4];
            s[3] += seen[j].count;
            for (int a = 0; a < 3; a++) s[a] += (uint64_t)seen[j].count * comp(seen[j].key, a);
        }
    m.pal6.assign((size_t)n * 3, 0);
    auto means = [&] {
        for (int i = 0; i < n; i++) {
            const uint64_t *s = &sums[(size_t)i * 4];
            if (s[3])
                for (int a = 0; a < 3; a++)
                    m.pal6[(size_t)i * 3 + a] = (uint8_t)((s[a] + s[3] / 2) / s[3]);
        }
    };
    means();
    // Two rounds of moving each entry to the mean of the colours nearest to it.
    for (int round = 0; round < 2; round++) {
        std::fill(sums.begin(), sums.end(), 0);
        for (const Seen &e : seen) {
            int i = nearest_entry(m.pal6, n, comp(e.key, 0), comp(e.key, 1), comp(e.key, 2));
            uint64_t *s = &sums[(size_t)i * 4];
            s[3] += e.count;
            for (int a = 0; a < 3; a++) s[a] += (uint64_t)e.count * comp(e.key, a);
        }
        means();
    }
    // Entries sorted by colour, then each colour counted given its nearest.
    std::vector<uint32_t> keys((size_t)n);
    for (int i = 0; i < n; i++) {
        const uint8_t *e = &m.pal6[(size_t)i * 3];
        keys[(size_t)i] = (uint32_t)e[0] << 12 | (uint32_t)e[1] << 6 | e[2];
    }
    std::sort(keys.begin(), keys.end());
    for (int i = 0; i < n; i++)
        for (int a = 0; a < 3; a++) {
            m.pal6[(size_t)i * 3 + a] = (uint8_t)comp(keys[(size_t)i], a);
            m.pal8[i * 3 + a] = (uint8_t)(comp(keys[(size_t)i], a) << 2);
        }
    for (const Seen &e : seen)
        m.entry[e.key] =
            (uint8_t)nearest_entry(m.pal6, n, comp(e.key, 0), comp(e.key, 1), comp(e.key, 2));
    if (dither) m.nearest.assign(1u << 18, 0);
}

uint8_t png_map(PngMapping &m, const uint8_t *rgb, int x, int y) {
    if (!m.dither || m.exact) return m.entry[key6(rgb)];
    // Ordered dither: each component moved by up to 8 either way by the
    // pixel's place, then the nearest entry (looked up once per colour).
    const int offset = (2 * BAYER[y & 7][x & 7] - 63) / 8;
    uint8_t c[3];
    for (int a = 0; a < 3; a++) c[a] = (uint8_t)std::clamp(rgb[a] + offset, 0, 255);
    uint32_t k = key6(c);
    uint16_t &e = m.nearest[k];
    if (!e)
        e = (uint16_t)(1 + nearest_entry(m.pal6, (int)m.pal6.size() / 3, comp(k, 0), comp(k, 1),
                                         comp(k, 2)));
    return (uint8_t)(e - 1);
}

void png_quantise(const PngPicture &p, bool dither, uint8_t *indices, uint8_t *pal8) {
    PngColours colours;
    colours.add(p.px.data(), (size_t)p.w * p.h);
    PngMapping m;
    png_plan(colours, dither, m);
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            size_t i = (size_t)y * p.w + x;
            indices[i] = png_map(m, &p.px[i * 3], x, y);
        }
    memcpy(pal8, m.pal8, sizeof m.pal8);
}

void png_set_palette(Bitmap *b, const uint8_t *pal8) {
    for (int i = 0; i < 256; i++) {
        uint8_t *e = b->palette + i * 4;
        e[0] = 0;
        for (int k = 0; k < 3; k++) e[1 + k] = pal8[i * 3 + k] >> 2;
        memcpy(b->master_palette + i * 4, e, 4);
    }
}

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
        png_set_palette(b, p.pal);
        return b;
    }
    uint8_t pal8[256 * 3] = {};
    if (!png_fits_palette(p)) {
        png_quantise(p, dither, b->pixels, pal8);
        png_set_palette(b, pal8);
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
    png_set_palette(b, pal8);
    return b;
}
