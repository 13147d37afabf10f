// m_pcx.h: the PCX picture loader (m_loadbitmap, declared in m_mem.h).
//
// Reads 8-bit, single-plane, run-length-encoded PCX pictures with a 256-colour
// palette into depth-8 bitmaps whose two palettes hold 0..63 per channel.
// pcx_decode works on bytes already in memory so tests and fuzzers can use it.
#pragma once
#include "m_mem.h"

#include <cstddef>
#include <string>

// Largest width or height the loader accepts.
constexpr int PCX_MAX_SIDE = 16384;

// Width and height of a PCX or PNG picture file from its header, without
// loading it; false with a message naming the file if it is neither.
bool m_picture_size(const std::string &path, int32_t &w, int32_t &h, std::string &error);

// Decodes a whole PCX file held in memory. `name` is used in error messages.
// Reads past the end of the data give 255, as a file that ends early does.
Bitmap *pcx_decode(const uint8_t *data, size_t size, const char *name);
