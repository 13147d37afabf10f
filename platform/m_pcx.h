// m_pcx.h: the PCX picture loader (m_loadbitmap, declared in m_mem.h).
//
// Reads 8-bit, single-plane, run-length-encoded PCX pictures with a 256-colour
// palette into depth-8 bitmaps whose two palettes hold 0..63 per channel.
// pcx_decode works on bytes already in memory so tests and fuzzers can use it.
#pragma once
#include "m_mem.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Largest width or height the loader accepts.
constexpr int PCX_MAX_SIDE = 16384;

// Bytes a picture file may have beyond the most its pixels can take (two
// bytes a pixel, a run of one) and its palette: room for trailing data some
// painting programs add, while a file that is mostly something else is refused.
constexpr uint64_t PCX_SLACK = 64u << 10;
// The largest file accepted for a picture of width x height.
uint64_t pcx_max_file_size(unsigned width, unsigned height);
// Width and height of a PCX or PNG picture file from its header, without
// loading it; false with a message naming the file if it is neither.
bool m_picture_size(const std::string &path, int32_t &w, int32_t &h, std::string &error);

// Decodes a whole PCX file held in memory. `name` is used in error messages.
// Reads past the end of the data give 255, as a file that ends early does.
Bitmap *pcx_decode(const uint8_t *data, size_t size, const char *name);
