// m_png.h: PNG pictures, read into palette bitmaps or into plain RGB.
//
// A user's own pictures come as PNG of any colour type; the effects want the
// engine's palette picture (256 colours, palette components 0..63). The
// conversion keeps what it can exactly:
//   - an indexed PNG keeps its indices and its palette (components >> 2);
//   - a picture of at most 256 distinct colours at 6 bits a component is
//     mapped exactly, its palette sorted by colour (black first);
//   - anything richer is reduced to 256 colours: a median cut of its colour
//     histogram at 6 bits a component, refined twice, each colour then mapped
//     to its nearest entry (an ordered dither on request).
// Transparent pixels count as drawn over black.
//
// Loading a picture (png_load_bitmap) reads its rows twice at most, straight
// from the file's bytes: besides the file and the bitmap it makes, it holds
// the histogram and its tables (about 2 MB) and a few rows, whatever the
// picture's size, and its time grows with the pixels alone.
//
//   PngPicture p;
//   std::string error;
//   if (!png_read_file("mine.png", p, error)) ...   // "mine.png: not a PNG file"
//   Bitmap *b = png_to_bitmap(p, false);             // depth 8, both palettes set
//   Bitmap *c = png_load_bitmap(bytes, n, "mine.png", false, error);  // the same, streamed
//   std::vector<uint8_t> rgb = png_rgb(p);           // w * h * 3 bytes
//
// Nothing here calls m_fatalerror: every problem is one message that names
// the file and says what is wrong.
//
// m_png.cpp holds what every build shares; the decoder and the quantiser are
// the build's own: libpng natively (m_png_lib.cpp), the page's decoding in the
// browser (web/m_png_web.cpp), which refuses pictures that need reducing.
#pragma once
#include "m_mem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Largest width or height accepted, as for PCX pictures.
constexpr int PNG_MAX_SIDE = 16384;
// Largest PNG file read.
constexpr size_t PNG_MAX_FILE = 64u << 20;

struct PngPicture {
    int w = 0, h = 0;
    bool indexed = false;
    std::vector<uint8_t> px;   // indexed: w * h indices; otherwise w * h * 3 RGB, over black
    uint8_t pal[256 * 3] = {}; // indexed: the file's palette (unused entries black)
};

// True when the bytes start with the PNG signature.
bool png_is_png(const uint8_t *data, size_t size);
// Decodes a whole PNG held in memory; `name` is used in messages.
bool png_decode(const uint8_t *data, size_t size, const std::string &name, PngPicture &out,
                std::string &error);
bool png_read_file(const std::string &path, PngPicture &out, std::string &error);
// Width and height from the header alone.
bool png_read_size(const std::string &path, int &w, int &h, std::string &error);
// The whole file, at most PNG_MAX_FILE bytes.
bool png_read_bytes(const std::string &path, std::vector<uint8_t> &bytes, std::string &error);

// RGBA pixels (w * h * 4 in px) to RGB drawn over black, in place.
void png_over_black(PngPicture &p);
// True when the picture needs no quantising: indexed, or at most 256 colours
// at six bits a component.
bool png_fits_palette(const PngPicture &p);
// Reduces RGB to 256 colours (indices: w * h; pal8: 256 RGB entries whose
// components are multiples of 4), as a picture read a row at a time is
// reduced (PngColours below).
void png_quantise(const PngPicture &p, bool dither, uint8_t *indices, uint8_t *pal8);

// The reduction in two steps, for pictures read a row at a time: every pixel
// counted, then the palette planned, then every pixel mapped.
struct PngColours {
    std::vector<uint32_t> count = std::vector<uint32_t>(1u << 18); // by colour at 6 bits
    size_t distinct = 0;
    void add(const uint8_t *rgb, size_t n); // n pixels of RGB
};
struct PngMapping {
    uint8_t pal8[256 * 3] = {}; // components multiples of 4
    bool exact = false;         // at most 256 colours: each its own entry
    bool dither = false;
    std::vector<uint8_t> entry;    // by colour at 6 bits: its entry, for the colours counted
    std::vector<uint16_t> nearest; // dithered colours: entry + 1, 0 until looked up
    std::vector<uint8_t> pal6;     // the entries at 6 bits, as searched
};
void png_plan(const PngColours &c, bool dither, PngMapping &m);
// The entry for the pixel of colour rgb at (x, y).
uint8_t png_map(PngMapping &m, const uint8_t *rgb, int x, int y);

// Sets both palettes of a depth-8 bitmap from 256 RGB entries (components
// 0..255, kept at six bits).
void png_set_palette(Bitmap *b, const uint8_t *pal8);
// The picture as RGB bytes (an indexed one through its palette).
std::vector<uint8_t> png_rgb(const PngPicture &p);
// The picture as a depth-8 bitmap (see the rules above).
Bitmap *png_to_bitmap(const PngPicture &p, bool dither);
// A whole PNG held in memory as a depth-8 bitmap, as png_to_bitmap would make
// it, read a row at a time (see above); null with the message on failure.
Bitmap *png_load_bitmap(const uint8_t *data, size_t size, const std::string &name, bool dither,
                        std::string &error);
