// m_png_lib.cpp: the decoder behind m_png.h in the native build (libpng),
// whole pictures and pictures loaded a row at a time. The browser build has
// its own instead (web/m_png_web.cpp), where the page decodes.
#include "m_png.h"

#include "m_mem.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace {

struct Source {
    const uint8_t *data;
    size_t size, pos;
};

struct Failure {
    std::jmp_buf jump;
    char what[200];
};

void on_error(png_structp png, png_const_charp msg) {
    Failure *f = (Failure *)png_get_error_ptr(png);
    snprintf(f->what, sizeof f->what, "%s", msg);
    std::longjmp(f->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t n) {
    Source *s = (Source *)png_get_io_ptr(png);
    if (n > s->size - s->pos) png_error(png, "the file ends early");
    memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

// Reads the header into w and h; false with the message when the picture is
// larger than any the effects take. Called under its caller's setjmp.
bool read_size(png_structp png, png_infop info, Source *src, Failure &fail, png_uint_32 &w,
               png_uint_32 &h) {
    png_set_read_fn(png, src, on_read);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    if (w > PNG_MAX_SIDE || h > PNG_MAX_SIDE) {
        snprintf(fail.what, sizeof fail.what, "%ux%u is larger than %dx%d", (unsigned)w,
                 (unsigned)h, PNG_MAX_SIDE, PNG_MAX_SIDE);
        return false;
    }
    return true;
}

// Asks for rows of 8-bit indices for an indexed picture, whose palette (256
// RGB entries, drawn over black by its transparency) goes into pal, and of
// 8-bit RGBA for any other; returns whether it is indexed.
bool set_transforms(png_structp png, png_infop info, uint8_t *pal) {
    const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    png_set_strip_16(png);
    png_set_packing(png);
    if (indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        for (int i = 0; i < count && i < 256; i++) {
            unsigned a = i < alphas ? alpha[i] : 255;
            pal[i * 3] = (uint8_t)((colours[i].red * a + 127) / 255);
            pal[i * 3 + 1] = (uint8_t)((colours[i].green * a + 127) / 255);
            pal[i * 3 + 2] = (uint8_t)((colours[i].blue * a + 127) / 255);
        }
    } else {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_tRNS_to_alpha(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    return indexed;
}

// The decoder proper. Kept free of objects with destructors between setjmp
// and the calls that may jump back to it.
bool decode(png_structp png, png_infop info, Source *src, bool header_only, PngPicture &out,
            std::vector<png_bytep> &rows, Failure &fail) {
    if (setjmp(fail.jump)) return false;
    png_uint_32 w, h;
    if (!read_size(png, info, src, fail, w, h)) return false;
    out.w = (int)w;
    out.h = (int)h;
    if (header_only) return true;
    out.indexed = set_transforms(png, info, out.pal);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t bytes = png_get_rowbytes(png, info);
    size_t want = out.indexed ? w : (size_t)w * 4;
    if (bytes != want) {
        snprintf(fail.what, sizeof fail.what, "unexpected row layout");
        return false;
    }
    out.px.assign(want * h, 0);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; y++) rows[y] = out.px.data() + y * want;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

// Runs body(png, info, source, failure) on a decoder of these bytes and ends
// the decoder; false with the message.
template <class Body>
bool with_decoder(const uint8_t *data, size_t size, const std::string &name, std::string &error,
                  Body body) {
    Failure fail{};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &fail, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = name + ": cannot start the PNG decoder";
        return false;
    }
    // Files larger than any picture the effects take are refused early.
    png_set_user_limits(png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    Source src{data, size, 0};
    bool ok = body(png, info, &src, fail);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) error = name + ": damaged or unsupported PNG (" + fail.what + ")";
    return ok;
}

bool decode_bytes(const uint8_t *data, size_t size, const std::string &name, bool header_only,
                  PngPicture &out, std::string &error) {
    out = PngPicture{};
    if (!png_is_png(data, size)) {
        error = name + ": not a PNG file";
        return false;
    }
    std::vector<png_bytep> rows;
    if (!with_decoder(data, size, name, error,
                      [&](png_structp png, png_infop info, Source *src, Failure &fail) {
                          return decode(png, info, src, header_only, out, rows, fail);
                      }))
        return false;
    if (!out.indexed && !header_only) png_over_black(out);
    return true;
}

// Where the rows of one reading go: each row's pixels (RGBA, or indices for
// an indexed picture) with the place of its first pixel and the step
// between its pixels (an interlaced picture's passes hold every few).
struct RowSink {
    void (*row)(RowSink *sink, const uint8_t *px, int n, int x0, int step, int y);
};

// Reads the rows of the PNG once, pass by pass, into `sink`; its row buffer
// comes from `row` (at least a row of the whole picture). Kept free of
// objects with destructors, as decode() is.
bool read_rows(png_structp png, png_infop info, Source *src, Failure &fail, bool &indexed,
               uint8_t *pal, std::vector<uint8_t> &row, RowSink *sink) {
    if (setjmp(fail.jump)) return false;
    png_uint_32 w, h;
    if (!read_size(png, info, src, fail, w, h)) return false;
    indexed = set_transforms(png, info, pal);
    // No interlace handling: each pass comes as rows of its own pixels.
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_read_update_info(png, info);
    size_t bytes = png_get_rowbytes(png, info);
    if (bytes != (indexed ? w : (size_t)w * 4) || row.size() < bytes) {
        snprintf(fail.what, sizeof fail.what, "unexpected row layout");
        return false;
    }
    for (int pass = 0; pass < (interlaced ? 7 : 1); pass++) {
        png_uint_32 rows = interlaced ? PNG_PASS_ROWS(h, pass) : h;
        png_uint_32 cols = interlaced ? PNG_PASS_COLS(w, pass) : w;
        if (!rows || !cols) continue; // libpng skips an empty pass
        int x0 = interlaced ? PNG_PASS_START_COL(pass) : 0;
        int y0 = interlaced ? PNG_PASS_START_ROW(pass) : 0;
        int xs = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
        int ys = interlaced ? 1 << PNG_PASS_ROW_SHIFT(pass) : 1;
        for (png_uint_32 j = 0; j < rows; j++) {
            png_read_row(png, row.data(), nullptr);
            sink->row(sink, row.data(), (int)cols, x0, xs, y0 + (int)j * ys);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

// One reading of the whole file into `sink`; false with the message.
bool read_once(const uint8_t *data, size_t size, const std::string &name, bool &indexed,
               uint8_t *pal, std::vector<uint8_t> &row, RowSink *sink, std::string &error) {
    return with_decoder(data, size, name, error,
                        [&](png_structp png, png_infop info, Source *src, Failure &fail) {
                            return read_rows(png, info, src, fail, indexed, pal, row, sink);
                        });
}

// The first reading: an indexed picture's indices go straight into the
// bitmap; other colours are counted, and while there are at most 256 of them
// each pixel gets the colour's place in the order first seen (put in order
// of colour afterwards), so that such a picture is read once.
struct Counting : RowSink {
    Bitmap *b;
    bool indexed = false;
    PngColours colours;
    std::vector<uint8_t> rgb;
    std::vector<uint16_t> first; // by colour at 6 bits: order first seen + 1
    uint32_t seen[256] = {};     // colour of each order, while at most 256
    int seen_n = 0;
};

void counting_row(RowSink *sink, const uint8_t *px, int n, int x0, int step, int y) {
    Counting &c = *(Counting *)sink;
    uint8_t *out = c.b->pixels + (size_t)y * c.b->width;
    if (c.indexed) {
        for (int i = 0; i < n; i++) out[x0 + i * step] = px[i];
        return;
    }
    for (int i = 0; i < n; i++) {
        unsigned a = px[i * 4 + 3];
        for (int k = 0; k < 3; k++)
            c.rgb[(size_t)i * 3 + k] = (uint8_t)((px[i * 4 + k] * a + 127) / 255);
    }
    c.colours.add(c.rgb.data(), (size_t)n);
    if (c.colours.distinct > 256) return;
    for (int i = 0; i < n; i++) {
        const uint8_t *p = &c.rgb[(size_t)i * 3];
        uint32_t k = (uint32_t)(p[0] >> 2) << 12 | (uint32_t)(p[1] >> 2) << 6 | (p[2] >> 2);
        uint16_t &f = c.first[k];
        if (!f) {
            c.seen[c.seen_n] = k;
            f = (uint16_t)++c.seen_n;
        }
        out[x0 + i * step] = (uint8_t)(f - 1);
    }
}

// The second reading, for a picture of more than 256 colours.
struct Mapping : RowSink {
    Bitmap *b;
    PngMapping m;
    std::vector<uint8_t> rgb;
};

void mapping_row(RowSink *sink, const uint8_t *px, int n, int x0, int step, int y) {
    Mapping &c = *(Mapping *)sink;
    uint8_t *out = c.b->pixels + (size_t)y * c.b->width;
    for (int i = 0; i < n; i++) {
        unsigned a = px[i * 4 + 3];
        uint8_t *p = &c.rgb[(size_t)i * 3];
        for (int k = 0; k < 3; k++) p[k] = (uint8_t)((px[i * 4 + k] * a + 127) / 255);
        out[x0 + i * step] = png_map(c.m, p, x0 + i * step, y);
    }
}

} // namespace

bool png_decode(const uint8_t *data, size_t size, const std::string &name, PngPicture &out,
                std::string &error) {
    return decode_bytes(data, size, name, false, out, error);
}

bool png_read_size(const std::string &path, int &w, int &h, std::string &error) {
    std::vector<uint8_t> bytes;
    PngPicture p;
    if (!png_read_bytes(path, bytes, error) ||
        !decode_bytes(bytes.data(), bytes.size(), path, true, p, error))
        return false;
    w = p.w;
    h = p.h;
    return true;
}

Bitmap *png_load_bitmap(const uint8_t *data, size_t size, const std::string &name, bool dither,
                        std::string &error) {
    PngPicture head;
    if (!decode_bytes(data, size, name, true, head, error)) return nullptr;
    Bitmap *b = m_allocbitmap(head.w, head.h, 8);
    std::vector<uint8_t> row((size_t)head.w * 4);
    Counting count;
    count.row = counting_row;
    count.b = b;
    count.rgb.resize((size_t)head.w * 3);
    count.first.assign(1u << 18, 0);
    uint8_t pal8[256 * 3] = {};
    if (!read_once(data, size, name, count.indexed, pal8, row, &count, error)) {
        m_freebitmap(b);
        return nullptr;
    }
    if (count.indexed) {
        png_set_palette(b, pal8);
        return b;
    }
    Mapping map;
    png_plan(count.colours, dither, map.m);
    if (map.m.exact) {
        // Order first seen to order of colour.
        uint8_t to[256] = {};
        for (int i = 0; i < count.seen_n; i++) to[i] = map.m.entry[count.seen[i]];
        const size_t n = (size_t)head.w * head.h;
        for (size_t i = 0; i < n; i++) b->pixels[i] = to[b->pixels[i]];
    } else {
        std::vector<uint16_t>().swap(count.first);
        map.row = mapping_row;
        map.b = b;
        map.rgb.resize((size_t)head.w * 3);
        bool indexed;
        if (!read_once(data, size, name, indexed, pal8, row, &map, error)) {
            m_freebitmap(b);
            return nullptr;
        }
    }
    png_set_palette(b, map.m.pal8);
    return b;
}
