// canvas.cpp: drawing surfaces, gradients, stroke distance fields, median cut.
#include "canvas.h"

#include "platform/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

V3 rgb(unsigned hex) {
    return {(float)(hex >> 16 & 255) / 255.0f, (float)(hex >> 8 & 255) / 255.0f,
            (float)(hex & 255) / 255.0f};
}

float clamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

float smooth(float e0, float e1, float v) {
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Looks up a colour piecewise-linearly between stops, which must be non-empty and in ascending t;
// outside the first and last stops the end colour is held. With stops at 0 and 0.5, t = 0.25 mixes
// the first two at 0.5.
V3 gradient(const Gradient &g, float t) {
    if (t <= g.front().t) return g.front().c;
    for (size_t i = 1; i < g.size(); i++)
        if (t <= g[i].t) return mix(g[i - 1].c, g[i].c, (t - g[i - 1].t) / (g[i].t - g[i - 1].t));
    return g.back().c;
}

Canvas::Canvas(int w_, int h_, V3 fill) : w(w_), h(h_), p((size_t)w_ * h_, fill) {}

// Adds light rather than replacing it, and drops points off the canvas, so callers can splat near
// the edges without checking bounds.
void Canvas::add(int x, int y, V3 c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    V3 &d = at(x, y);
    d = d + c;
}

// Applies one box filter of width 2 * radius + 1 along a line, with each output the plain mean of
// its window. Ends either wrap around, for tiling images, or repeat the end sample. The result is
// built in tmp and swapped in, so line holds the output and tmp becomes scratch.
static void box_pass(std::vector<V3> &line, std::vector<V3> &tmp, int radius, bool wrap) {
    int n = (int)line.size();
    float k = 1.0f / (float)(2 * radius + 1);
    for (int i = 0; i < n; i++) {
        V3 s{0, 0, 0};
        for (int j = -radius; j <= radius; j++) {
            int q = i + j;
            if (wrap)
                q = ((q % n) + n) % n;
            else
                q = std::clamp(q, 0, n - 1);
            s = s + line[q];
        }
        tmp[i] = s * k;
    }
    line.swap(tmp);
}

// Blurs separably: each row gets three box passes, then each column gets three, and the columns
// read the already row-blurred values. Three box passes approximate a Gaussian. A radius of zero
// or less leaves the canvas untouched.
void blur(Canvas &c, int radius, bool wrap) {
    if (radius <= 0) return;
    std::vector<V3> line, tmp;
    for (int y = 0; y < c.h; y++) {
        line.assign(c.p.begin() + (size_t)y * c.w, c.p.begin() + (size_t)(y + 1) * c.w);
        tmp.resize(line.size());
        for (int pass = 0; pass < 3; pass++) box_pass(line, tmp, radius, wrap);
        std::copy(line.begin(), line.end(), c.p.begin() + (size_t)y * c.w);
    }
    for (int x = 0; x < c.w; x++) {
        line.resize(c.h);
        tmp.resize(c.h);
        for (int y = 0; y < c.h; y++) line[y] = c.at(x, y);
        for (int pass = 0; pass < 3; pass++) box_pass(line, tmp, radius, wrap);
        for (int y = 0; y < c.h; y++) c.at(x, y) = line[y];
    }
}

namespace {

// Maps 0..1 to a 6-bit level 0..63. to8 widens a level to 8 bits by copying its top bits into the
// low ones, so 63 becomes 255 and 32 becomes 130.
int to6(float v) {
    return (int)std::lround(clamp01(v) * 63.0f);
}
uint8_t to8(int v6) {
    return (uint8_t)(v6 << 2 | v6 >> 4);
}

struct Colour {
    int c[3];
    int count;
};

// Describes a median-cut box: a slice of the colour list, its per-channel bounds and its total
// pixel count.
struct Box {
    int first, last; // range in the colour list, last exclusive
    int lo[3], hi[3];
    long long count;
};

// Recomputes the bounds and count from scratch; an empty range leaves lo at 63 and hi at 0.
void fit(Box &b, const std::vector<Colour> &cols) {
    b.count = 0;
    for (int k = 0; k < 3; k++) b.lo[k] = 63, b.hi[k] = 0;
    for (int i = b.first; i < b.last; i++) {
        for (int k = 0; k < 3; k++) {
            b.lo[k] = std::min(b.lo[k], cols[i].c[k]);
            b.hi[k] = std::max(b.hi[k], cols[i].c[k]);
        }
        b.count += cols[i].count;
    }
}

} // namespace

// Reduces each pixel to an 18-bit key of three 6-bit channels, then cuts the distinct colours into
// at most 256 boxes. Pure black (key 0) is kept out of the cutting and always takes entry 0.
// Because it uses std::sort and stable_sort over a fixed order, the same canvas always gives the
// same palette and indices.
Picture quantize(const Canvas &cv) {
    Picture pic = picture_make(cv.w, cv.h);
    std::vector<int> keys(cv.p.size());
    for (size_t i = 0; i < cv.p.size(); i++) {
        const V3 &v = cv.p[i];
        keys[i] = to6(v.r) << 12 | to6(v.g) << 6 | to6(v.b);
    }
    // The distinct colours with their pixel counts, in key order.
    std::vector<int> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> uniq;
    std::vector<Colour> cols;
    // Keys are never negative, so after sorting a zero can only be first.
    bool has_black = !sorted.empty() && sorted[0] == 0;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) j++;
        int k = sorted[i];
        uniq.push_back(k);
        if (k != 0) cols.push_back({{k >> 12, k >> 6 & 63, k & 63}, (int)(j - i)});
        i = j;
    }

    int slots = has_black ? 255 : 256;
    std::vector<Box> boxes;
    if (!cols.empty()) {
        Box all{0, (int)cols.size(), {}, {}, 0};
        fit(all, cols);
        boxes.push_back(all);
    }
    // Split the box with the widest channel (weighted by its pixel count) at the
    // median pixel until the palette is full or no box can be split.
    while ((int)boxes.size() < slots) {
        int best = -1;
        double best_score = 0;
        for (int i = 0; i < (int)boxes.size(); i++) {
            const Box &b = boxes[i];
            if (b.last - b.first < 2) continue;
            int range = 0;
            for (int k = 0; k < 3; k++) range = std::max(range, b.hi[k] - b.lo[k]);
            // Scores a box as its widest channel span times the square root of its pixel count, so
            // large, spread-out boxes split first. A box with a single colour is skipped, so the
            // loop also ends once every box is one colour.
            double score = (double)range * std::sqrt((double)b.count);
            if (score > best_score) best_score = score, best = i;
        }
        if (best < 0) break;
        Box b = boxes[best];
        int axis = 0;
        for (int k = 1; k < 3; k++)
            if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis]) axis = k;
        std::stable_sort(
            cols.begin() + b.first, cols.begin() + b.last,
            [axis](const Colour &x, const Colour &y) { return x.c[axis] < y.c[axis]; });
        // Accumulates counts along the sorted axis and cuts after the colour that reaches half.
        // The cut stays between first + 1 and last - 1, so neither half is empty. With counts 1,
        // 1, 8, half is 5 and the loop ends at cut = 2, giving {1, 1} and {8}.
        long long half = b.count / 2, run = 0;
        int cut = b.first + 1;
        for (int i = b.first; i < b.last - 1; i++) {
            run += cols[i].count;
            cut = i + 1;
            if (run >= half) break;
        }
        Box lo{b.first, cut, {}, {}, 0}, hi{cut, b.last, {}, {}, 0};
        fit(lo, cols);
        fit(hi, cols);
        boxes[best] = lo;
        boxes.push_back(hi);
    }
    // Makes each entry the count-weighted mean of its box. Entries past the last box stay 0, which
    // is black.
    int base = has_black ? 1 : 0;
    std::vector<int> pal6(256 * 3, 0);
    for (size_t i = 0; i < boxes.size(); i++) {
        double s[3] = {0, 0, 0};
        for (int j = boxes[i].first; j < boxes[i].last; j++)
            for (int k = 0; k < 3; k++) s[k] += (double)cols[j].c[k] * cols[j].count;
        for (int k = 0; k < 3; k++)
            pal6[(base + i) * 3 + k] = (int)std::lround(s[k] / (double)boxes[i].count);
    }
    int used = base + (int)boxes.size();
    for (int i = 0; i < 256; i++)
        palette_set(pic, i, to8(pal6[i * 3]), to8(pal6[i * 3 + 1]), to8(pal6[i * 3 + 2]));
    // Nearest palette entry for every colour present.
    std::vector<uint8_t> nearest(uniq.size(), 0);
    for (size_t u = 0; u < uniq.size(); u++) {
        int k = uniq[u];
        if (k == 0) continue; // black is entry 0
        // Searches only entries base..used - 1, so a non-black colour never maps to reserved black
        // or to an unused entry. Distances weight the channels 3 : 4 : 2, and ties go to the lower
        // index.
        int c[3] = {k >> 12, k >> 6 & 63, k & 63}, best = base, best_d = 1 << 30;
        for (int i = base; i < used; i++) {
            int dr = c[0] - pal6[i * 3], dg = c[1] - pal6[i * 3 + 1], db = c[2] - pal6[i * 3 + 2];
            int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < best_d) best_d = d, best = i;
        }
        nearest[u] = (uint8_t)best;
    }
    // Finds each pixel's key in the sorted, distinct uniq list by binary search, then takes that
    // colour's chosen entry.
    for (size_t i = 0; i < keys.size(); i++)
        pic.px[i] = nearest[std::lower_bound(uniq.begin(), uniq.end(), keys[i]) - uniq.begin()];
    return pic;
}

// Starts every distance at 1e9, so the first stroke that reaches a cell always wins the minimum in
// field_segment.
Field::Field(int ox_, int oy_, int w_, int h_)
    : ox(ox_), oy(oy_), w(w_), h(h_), d((size_t)w_ * h_, 1e9f) {}

// Writes the signed distance to a capsule, a segment thickened by radius, which is negative
// inside. Only cells within radius + reach of the segment's bounding box are visited, clipped to
// the field. A zero-length segment gives a disc. For (0,0)-(10,0) with radius 2, cell (5,3) has
// centre (5.5,3.5), t = 0.55 and value 1.5.
void field_segment(Field &f, float ax, float ay, float bx, float by, float radius, float reach) {
    float m = radius + reach;
    int x0 = std::max(f.ox, (int)std::floor(std::min(ax, bx) - m));
    int x1 = std::min(f.ox + f.w - 1, (int)std::ceil(std::max(ax, bx) + m));
    int y0 = std::max(f.oy, (int)std::floor(std::min(ay, by) - m));
    int y1 = std::min(f.oy + f.h - 1, (int)std::ceil(std::max(ay, by) + m));
    float vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float px = (float)x + 0.5f - ax, py = (float)y + 0.5f - ay;
            float t = len2 > 0 ? clamp01((px * vx + py * vy) / len2) : 0;
            float dx = px - t * vx, dy = py - t * vy;
            float dist = std::sqrt(dx * dx + dy * dy) - radius;
            float &cur = f.d[(size_t)(y - f.oy) * f.w + (x - f.ox)];
            if (dist < cur) cur = dist;
        }
}

float text_width(const char *text, float cell) {
    return (float)font_text_width(text) * cell;
}

// Strokes text as capsules between the centres of lit font cells, advancing FONT_W + 1 cells per
// glyph. Each cell links only rightward and downward, plus its two lower diagonals, so every join
// is drawn once.
void field_text(Field &f, const char *text, float x, float y, float cell, float radius,
                float reach) {
    size_t n = strlen(text);
    for (size_t i = 0; i < n; i++) {
        char ch = text[i];
        float ox = x + (float)i * (FONT_W + 1) * cell;
        auto on = [&](int gx, int gy) { return font_pixel(ch, gx, gy); };
        auto centre = [&](int gx, int gy, float &cx, float &cy) {
            cx = ox + ((float)gx + 0.5f) * cell;
            cy = y + ((float)gy + 0.5f) * cell;
        };
        for (int gy = 0; gy < FONT_H; gy++)
            for (int gx = 0; gx < FONT_W; gx++) {
                if (!on(gx, gy)) continue;
                float ax, ay, bx, by;
                centre(gx, gy, ax, ay);
                bool linked = false;
                auto link = [&](int tx, int ty) {
                    centre(tx, ty, bx, by);
                    field_segment(f, ax, ay, bx, by, radius, reach);
                    linked = true;
                };
                if (on(gx + 1, gy)) link(gx + 1, gy);
                if (on(gx, gy + 1)) link(gx, gy + 1);
                // Diagonals only where no square path joins the two cells.
                if (on(gx + 1, gy + 1) && !on(gx + 1, gy) && !on(gx, gy + 1)) link(gx + 1, gy + 1);
                if (on(gx - 1, gy + 1) && !on(gx - 1, gy) && !on(gx, gy + 1)) link(gx - 1, gy + 1);
                // A cell joined from the left or above was already stroked by that neighbour. Only
                // a fully isolated cell gets a dot.
                bool joined = linked || on(gx - 1, gy) || on(gx, gy - 1) ||
                              (on(gx - 1, gy - 1) && !on(gx - 1, gy) && !on(gx, gy - 1)) ||
                              (on(gx + 1, gy - 1) && !on(gx + 1, gy) && !on(gx, gy - 1));
                if (!joined) field_segment(f, ax, ay, ax, ay, radius, reach);
            }
    }
}
