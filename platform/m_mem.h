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
#include <vector>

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
// m_alloc of zeroed memory (the allocator's fresh pages need no clearing).
void *m_alloc_zeroed(size_t size);
void m_free(void *p);
Bitmap *m_allocbitmap(int32_t width, int32_t height, int32_t depth);
void m_freebitmap(Bitmap *bitmap);
FileBlock *m_loadfile(const char *path);
// A block holding a copy of n bytes, and its release (null is fine).
FileBlock *m_fileblock(const void *data, size_t n);
void m_freefile(FileBlock *block);
// PCX or PNG picture (m_pcx.cpp, m_png.h); `dither` applies to PNG pictures
// that have to be quantised.
Bitmap *m_loadbitmap(const char *path, bool dither = false);

// Input files. Every file the program reads is opened through m_openinput:
// without blocking (a FIFO or a device would block, or never end), and only
// if it is a regular file. On failure it returns -1 and `why` says what is
// wrong in a few words: the system's message ("No such file or directory",
// "Is a directory", "Permission denied") or "not a regular file (a FIFO)";
// `missing` tells a file that does not exist from the other errors.
int m_openinput(const std::string &path, uint64_t &size, std::string &why, bool &missing);
// m_openinput for a data file the show cannot do without: stops with
// "File not found:PATH" or "Cannot read PATH: why".
int m_opendata(const std::string &path, uint64_t &size);
// Reads up to `n` bytes (fewer at the end of the file) into dst, `got` of
// them; false with `why` on a read error.
bool m_readto(int fd, uint8_t *dst, uint64_t n, uint64_t &got, std::string &why);
// Reads up to `n` more bytes (fewer at the end of the file) and appends
// them to `out`; false with `why` on a read error.
bool m_readinput(int fd, uint64_t n, std::vector<uint8_t> &out, std::string &why);
// The whole of an input file of at most `limit` bytes (checked before
// anything is allocated); false with `why` as for m_openinput, or
// "N bytes, more than the M a WHAT may have".
bool m_readwhole(const std::string &path, uint64_t limit, const char *what,
                 std::vector<uint8_t> &out, std::string &why, bool &missing);

// The largest raw data file (the sound, the frame picture): 64 MB is over
// an hour and a half of the sound.
constexpr uint64_t M_MAX_RAW_FILE = 64u << 20;
// The most memory all bitmaps of a show may take together: the built-in
// show needs about 4 MB, and 1 GB still holds every picture slot at
// 2048 x 2048, while fifteen 16384 x 16384 headers (4 GB) are refused.
constexpr uint64_t M_MAX_BITMAP_BYTES = 1u << 30;
// Bitmap memory in use, counted by m_allocbitmap, the PCX loader and m_freebitmap.
extern uint64_t m_bitmap_bytes;
// Bytes a bitmap of that size and depth takes (pixels and palettes).
uint64_t m_bitmap_size(int32_t width, int32_t height, int32_t depth);
// Ends the program (m_fatalf) when `bytes` more would pass M_MAX_BITMAP_BYTES.
void m_reserve_bitmap(uint64_t bytes, const char *name);

// One warning line on standard error, "quorvane: warning: ...", for data that
// is damaged but still used. Tests and fuzzers may redirect it.
void m_warnf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
extern void (*m_warn_hook)(const char *message);

// Runs the registered shutdowns (sound, screen), prints "Fatal Error: <message> at :<seconds>"
// with the show time, and ends the process. The fixed messages the effects
// pass ("Simpleblur wrong bitmapsize", ...) are a contract with scripts and
// users that match them: keep them exactly, misspellings and the 0xB4 byte
// included, even where they read like typos.
[[noreturn]] void m_fatalerror(const char *message);
// The line m_fatalerror prints (without its newline), for a caller that
// reports a fatal error without ending: "Fatal Error: <message> at :<seconds>".
std::string m_fatal_line(const char *message);
// A module with something to stop before the program ends (the screen, the
// sound) registers its shutdown when it starts; a fatal error runs every
// registered shutdown, the latest first. Registering twice is ignored.
void m_at_fatal(void (*stop)());
// The fatal line goes to standard error instead of standard output: set while
// standard output carries a binary stream, where the line would be lost.
extern bool m_fatal_to_stderr;
// printf-style convenience that formats the message first.
[[noreturn]] void m_fatalf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Tests replace the process exit with their own handler (which must not
// return, typically by throwing). Null in the program.
extern void (*m_fatal_hook)(const char *message);
