// png_file.cpp: PNG output through libpng, RGB or indexed.
#include "png_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <png.h>

bool png_file_write(const char *path, int w, int h, const uint8_t *pixels, const uint8_t *palette) {
    FILE *f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s: %s\n", path, strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on an error in any later call. This branch frees both structs, closes
    // the file and reports failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        fprintf(stderr, "PNG write failed: %s\n", path);
        return false;
    }
    png_init_io(png, f);
    // Always 8 bits per sample. A palette selects indexed colour; without one the pixels are read
    // as RGB.
    png_set_IHDR(png, info, w, h, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        png_color pal[256];
        // All 256 entries are copied, so a given palette must hold 768 bytes.
        for (int i = 0; i < 256; i++)
            pal[i] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
        png_set_PLTE(png, info, pal, 256);
    }
    png_write_info(png, info);
    // Rows are read tightly packed: w bytes for indexed pixels, 3w for RGB.
    const size_t stride = (size_t)w * (palette ? 1 : 3);
    for (int y = 0; y < h; y++) png_write_row(png, (png_const_bytep)pixels + (size_t)y * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The result of fclose is returned, so a failed final flush still yields false.
    return fclose(f) == 0;
}
