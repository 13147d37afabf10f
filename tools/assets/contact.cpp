// contact.cpp: the contact sheet, every picture of a data folder on one PNG.
#include "assets.h"
#include "platform/font.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/m_pcx.h"
#include "png_file.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Packed 8-bit RGB image, three bytes per pixel, row by row. put drops any pixel outside the
// image, so labels and strips that run past the sheet's edge are clipped instead of written out of
// bounds.
struct Rgb {
    int w, h;
    std::vector<uint8_t> px; // r, g, b
    void put(int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t *d = &px[((size_t)y * w + x) * 3];
        d[0] = (uint8_t)r;
        d[1] = (uint8_t)g;
        d[2] = (uint8_t)b;
    }
};

bool write_png(const Rgb &img, const char *path) {
    return png_file_write(path, img.w, img.h, img.px.data());
}

// Reads the whole file in 64 KiB chunks; a file that cannot be opened yields an empty vector,
// which the caller treats as missing.
std::vector<uint8_t> read_all(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
    fclose(f);
    return bytes;
}

// Draws text in yellow, one glyph every FONT_W + 1 pixels, so there is one blank column between
// letters.
void label(Rgb &img, int x, int y, const std::string &text) {
    for (size_t i = 0; i < text.size(); i++)
        for (int gy = 0; gy < FONT_H; gy++)
            for (int gx = 0; gx < FONT_W; gx++)
                if (font_pixel(text[i], gx, gy))
                    img.put(x + (int)i * (FONT_W + 1) + gx, y + gy, 255, 255, 0);
}

} // namespace

bool assets_contact_sheet(const char *datadir, const char *png_path, int first, int last) {
    // Pictures are laid out in rows at their own size; pictures taller than
    // strip_max are cut into strips shown side by side. The frame picture comes first.
    const int sheet_w = 1280, strip_max = 440, pad = 8, label_h = FONT_H + 4;
    struct Item {
        int slot;
        int x, y, strip_h, strips;
        Bitmap *b;
    };
    std::vector<Item> items;
    int x = pad, y = pad, row_h = 0;
    auto place = [&](int slot, int w, int h, Bitmap *b) {
        // Splits tall pictures into equal strips. For example, h = 600 gives strips = 2 and
        // strip_h = 300. The cell width allows a 2-px gap between strips and is at least 40 px so
        // the label fits.
        int strips = (h + strip_max - 1) / strip_max;
        int strip_h = (h + strips - 1) / strips;
        int cw = std::max(strips * (w + 2) - 2, 40);
        // Wraps only when the row already holds something (x > pad), so a picture wider than the
        // sheet still takes a row of its own and is clipped.
        if (x + cw + pad > sheet_w && x > pad) {
            x = pad;
            y += row_h + label_h + pad;
            row_h = 0;
        }
        items.push_back({slot, x, y, strip_h, strips, b});
        x += cw + pad;
        row_h = std::max(row_h, strip_h);
    };
    std::string dir = datadir;
    std::vector<uint8_t> border = read_all(dir + "/gfx/border.chk");
    // A negative first adds the 320x200 frame picture, with a null bitmap as its marker; it is
    // drawn from border.chk.
    if (first < 0) place(-1, 320, 200, nullptr);
    for (int slot = std::max(first, 0); slot <= std::min(last, NAMED_SLOTS - 1); slot++) {
        std::vector<uint8_t> bytes = read_all(dir + "/" + textnames[slot]);
        if (bytes.empty()) {
            fprintf(stderr, "qv_assets: missing %s/%s\n", datadir, textnames[slot]);
            return false;
        }
        Bitmap *b = pcx_decode(bytes.data(), bytes.size(), textnames[slot]);
        place(slot, b->width, b->height, b);
    }
    // The sheet's height is known only after every item is placed, so it is allocated here and
    // filled with grey 48.
    Rgb img{sheet_w, y + row_h + label_h + pad, {}};
    img.px.assign((size_t)img.w * img.h * 3, 48);
    for (const Item &it : items) {
        if (!it.b) {
            for (int py = 0; py < 200; py++)
                for (int px = 0; px < 320; px++) {
                    // border.chk is read as four bytes per pixel, with bytes 1 to 3 used as r, g,
                    // b; pixels past the end of the file keep the background.
                    size_t o = ((size_t)py * 320 + px) * 4;
                    if (o + 3 < border.size())
                        img.put(it.x + px, it.y + py, border[o + 1], border[o + 2], border[o + 3]);
                }
            label(img, it.x, it.y + 202, "border");
            continue;
        }
        const Bitmap *b = it.b;
        for (int py = 0; py < b->height; py++)
            for (int px = 0; px < b->width; px++) {
                // Palette entries are four bytes with 6-bit components in bytes 1 to 3. v << 2 | v
                // >> 4 widens them to 8 bits: 63 becomes 255 and 0 stays 0.
                const uint8_t *e = b->palette + b->pixels[(size_t)py * b->width + px] * 4;
                // Rows past each strip_h move to the next strip, shifted right by width + 2 and
                // wrapped back to the row's top.
                int strip = py / it.strip_h;
                img.put(it.x + strip * (b->width + 2) + px, it.y + py % it.strip_h,
                        e[1] << 2 | e[1] >> 4, e[2] << 2 | e[2] >> 4, e[3] << 2 | e[3] >> 4);
            }
        label(img, it.x, it.y + it.strip_h + 2, std::to_string(it.slot));
        m_freebitmap(it.b);
    }
    return write_png(img, png_path);
}
