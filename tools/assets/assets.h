// assets.h: the show's data folder, generated: every picture, the frame picture
// and the soundtrack.
//
//   if (!assets_write("build/data")) ...   // writes gfx/*.pcx, gfx/border.chk, sfx/sample.raw
//
// Everything is drawn and synthesised here; the same bytes come out on every run.
#pragma once
#include "picture.h"

#include <cstdint>
#include <string>
#include <vector>

struct PictureSize {
    int w;
    int h;
};

// Size of the picture of slot 0..168, from the slot catalogue.
PictureSize assets_picture_size(int slot);
// The picture of slot 0..168.
Picture assets_picture(int slot);
// "gfx/border.chk": 320 x 200 pixels of 4 bytes (0, r, g, b).
std::vector<uint8_t> assets_border();
// Where the words of the scroller pictures sit: a Markdown table, one row a
// line (slots sharing a layout together), as docs/timeline.md shows it.
std::string assets_text_rows();
// "sfx/sample.raw": signed 8-bit mono at 11,025 samples a second.
std::vector<int8_t> assets_sound();

// Writes the whole folder under `dir` (created as needed), drawing and
// synthesising on `threads` threads (0: one per core); the bytes are the same
// whatever the number. On failure prints the reason to standard error and
// returns false.
bool assets_write(const char *dir, int threads = 0);

// Writes one PNG showing every picture of `datadir`/gfx at its size with its
// slot number (and the frame picture), or only slots first..last when first >= 0.
// Returns false (with a message on standard error) on failure.
bool assets_contact_sheet(const char *datadir, const char *png_path, int first = -1,
                          int last = 168);
