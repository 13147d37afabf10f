// m_png_lib.cpp: the libraries behind m_png.h in the native build: libpng
// decodes, libimagequant quantises. The browser build has its own instead
// (web/m_png_web.cpp), where the page decodes and nothing quantises.
#include "m_png.h"

#include "m_mem.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <libimagequant.h>
#include <png.h>

extern "C" void omp_set_num_threads(int n); // libimagequant's OpenMP runtime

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

// The decoder proper. Kept free of objects with destructors between setjmp
// and the calls that may jump back to it.
bool decode(png_structp png, png_infop info, Source *src, bool header_only, PngPicture &out,
            std::vector<png_bytep> &rows, Failure &fail) {
    if (setjmp(fail.jump)) return false;
    png_set_read_fn(png, src, on_read);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w > PNG_MAX_SIDE || h > PNG_MAX_SIDE) {
        snprintf(fail.what, sizeof fail.what, "%ux%u is larger than %dx%d", (unsigned)w,
                 (unsigned)h, PNG_MAX_SIDE, PNG_MAX_SIDE);
        return false;
    }
    out.w = (int)w;
    out.h = (int)h;
    if (header_only) return true;
    int type = png_get_color_type(png, info);
    out.indexed = type == PNG_COLOR_TYPE_PALETTE;
    png_set_strip_16(png);
    png_set_packing(png);
    if (out.indexed) {
        png_colorp pal = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &pal, &count);
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        for (int i = 0; i < count && i < 256; i++) {
            unsigned a = i < alphas ? alpha[i] : 255;
            out.pal[i * 3] = (uint8_t)((pal[i].red * a + 127) / 255);
            out.pal[i * 3 + 1] = (uint8_t)((pal[i].green * a + 127) / 255);
            out.pal[i * 3 + 2] = (uint8_t)((pal[i].blue * a + 127) / 255);
        }
    } else {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_tRNS_to_alpha(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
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

bool decode_bytes(const uint8_t *data, size_t size, const std::string &name, bool header_only,
                  PngPicture &out, std::string &error) {
    out = PngPicture{};
    if (!png_is_png(data, size)) {
        error = name + ": not a PNG file";
        return false;
    }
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
    std::vector<png_bytep> rows;
    bool ok = decode(png, info, &src, header_only, out, rows, fail);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        error = name + ": damaged or unsupported PNG (" + fail.what + ")";
        return false;
    }
    if (!out.indexed && !header_only) png_over_black(out);
    return true;
}

} // namespace

bool png_quantise(const PngPicture &p, bool dither, uint8_t *indices, uint8_t *pal8) {
    size_t n = (size_t)p.w * p.h;
    std::vector<uint8_t> rgba(n * 4);
    for (size_t i = 0; i < n; i++) {
        memcpy(&rgba[i * 4], &p.px[i * 3], 3);
        rgba[i * 4 + 3] = 255;
    }
    // The runtime splits the colour sums over its threads; one thread keeps
    // the result the same on every machine.
    omp_set_num_threads(1);
    liq_attr *attr = liq_attr_create();
    liq_set_max_colors(attr, 256);
    liq_set_min_posterization(attr, 2); // the palette keeps 6 bits a component
    liq_set_speed(attr, 3);
    liq_image *img = liq_image_create_rgba(attr, rgba.data(), p.w, p.h, 0);
    liq_result *res = nullptr;
    memset(pal8, 0, 256 * 3);
    if (img && liq_image_quantize(img, attr, &res) == LIQ_OK) {
        liq_set_dithering_level(res, dither ? 1.0f : 0.0f);
        liq_write_remapped_image(res, img, indices, n);
        const liq_palette *pal = liq_get_palette(res);
        for (unsigned i = 0; i < pal->count && i < 256; i++) {
            pal8[i * 3] = pal->entries[i].r;
            pal8[i * 3 + 1] = pal->entries[i].g;
            pal8[i * 3 + 2] = pal->entries[i].b;
        }
        liq_result_destroy(res);
    }
    if (img) liq_image_destroy(img);
    liq_attr_destroy(attr);
    return true;
}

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
