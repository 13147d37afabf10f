// m_mem.h: memory, bitmaps and the single fatal-error exit.
//
// Everything the show allocates comes from here and either succeeds or ends
// the program through m_fatalerror; no caller ever sees a null result.
//
//   Bitmap *b = m_allocbitmap(160, 128, 18);   // direct colour, 4 bytes a pixel
//   m_fatalerror("tilefx - sourcemap must be 256x256");   // never returns
//
// Pixel layouts: depth 8 is one palette index a byte; depth 18 is a 4-byte
// word per pixel, byte 0 unused, bytes 1..3 red, green, blue in 0..63. A
// palette entry has the layout of a depth-18 pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct Bitmap {
    int32_t width;
    int32_t height;
    int32_t depth;           // 8 or 18
    uint8_t *palette;        // 256 x 4 bytes, depth 8 only
    uint8_t *master_palette; // the palette as loaded, depth 8 only
    uint8_t *pixels;
};

struct FileBlock {
    uint8_t *data;
    int32_t size;
};

// Directory the data files (gfx/, sfx/) are read from; empty = working directory.
extern std::string m_datadir;
// The path a data file is opened under: m_datadir joined with a relative
// name; an absolute name is used as it is.
std::string m_datapath(const char *path);

void *m_alloc(size_t size);
void m_free(void *p);
Bitmap *m_allocbitmap(int32_t width, int32_t height, int32_t depth);
void m_freebitmap(Bitmap *bitmap);
FileBlock *m_loadfile(const char *path);
// PCX or PNG picture (m_pcx.cpp, m_png.h); `dither` applies to PNG pictures
// that have to be quantised.
Bitmap *m_loadbitmap(const char *path, bool dither = false);

// Stops sound and the screen, prints "Fatal Error: <message> at :<seconds>"
// with the show time, and ends the process. The fixed messages the effects
// pass ("Simpleblur wrong bitmapsize", ...) are a contract with scripts and
// users that match them: keep them exactly, misspellings and the 0xB4 byte
// included, even where they read like typos.
[[noreturn]] void m_fatalerror(const char *message);
// printf-style convenience that formats the message first.
[[noreturn]] void m_fatalf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Tests replace the process exit with their own handler (which must not
// return, typically by throwing). Null in the program.
extern void (*m_fatal_hook)(const char *message);
