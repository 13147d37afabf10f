// png_file.h: writing a picture as a PNG file, for the generators' outputs.
//
//   png_file_write("sheet.png", w, h, rgb.data(), nullptr);      // 3 bytes a pixel
//   png_file_write("pic.png", w, h, indices.data(), pal.data()); // 1 byte a pixel, 256 x rgb
//
// Rows are top to bottom. On failure prints the reason to standard error and returns false.
#pragma once
#include <cstdint>

bool png_file_write(const char *path, int w, int h, const uint8_t *pixels,
                    const uint8_t *palette = nullptr);
