// m_mem.cpp: allocation, bitmaps, whole-file loading, fatal errors.
#include "m_mem.h"

#include "l_clock.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string m_datadir;
void (*m_fatal_hook)(const char *message) = nullptr;
void (*m_warn_hook)(const char *message) = nullptr;
uint64_t m_bitmap_bytes = 0;

std::string m_datapath(const char *path) {
    // An absolute name or an empty m_datadir returns the name unchanged; otherwise a slash is
    // added only when m_datadir lacks one, so both "data" and "data/" turn "gfx/a.pcx" into
    // "data/gfx/a.pcx".
    if (m_datadir.empty() || path[0] == '/') return path;
    std::string p = m_datadir;
    if (p.back() != '/') p += '/';
    return p + path;
}

void *m_alloc(size_t size) {
    // A zero size is raised to one byte, so a null result can only mean failure and never a
    // legitimate empty allocation.
    void *p = malloc(size ? size : 1);
    if (!p) m_fatalerror("Memory allocation error");
    return p;
}

void *m_alloc_zeroed(size_t size) {
    void *p = calloc(size ? size : 1, 1);
    if (!p) m_fatalerror("Memory allocation error");
    return p;
}

void m_free(void *p) {
    free(p);
}

// Negative sides count as zero. For 160 x 128, depth 18 gives 160*128*4 = 81920 bytes, and any
// other depth gives 20480 + 2048 for the two 1024-byte palettes.
uint64_t m_bitmap_size(int32_t width, int32_t height, int32_t depth) {
    uint64_t w = width > 0 ? (uint64_t)width : 0, h = height > 0 ? (uint64_t)height : 0;
    return depth == 18 ? w * h * 4 : w * h + 2048;
}

void m_reserve_bitmap(uint64_t bytes, const char *name) {
    // The test subtracts instead of adding, so bytes + m_bitmap_bytes cannot overflow while the
    // running total stays within the limit, which the addition below keeps.
    if (bytes > M_MAX_BITMAP_BYTES - m_bitmap_bytes)
        m_fatalf("Pictures too large: %s needs %" PRIu64 " bytes, more than the %" PRIu64
                 " of %" PRIu64 " a show may use that are left",
                 name, bytes, M_MAX_BITMAP_BYTES - m_bitmap_bytes, M_MAX_BITMAP_BYTES);
    m_bitmap_bytes += bytes;
}

Bitmap *m_allocbitmap(int32_t width, int32_t height, int32_t depth) {
    // The budget is reserved before anything is allocated. m_freebitmap later subtracts
    // m_bitmap_size of the same width, height and depth.
    m_reserve_bitmap(m_bitmap_size(width, height, depth), "a work bitmap");
    Bitmap *b = (Bitmap *)m_alloc(sizeof(Bitmap));
    b->width = width;
    b->height = height;
    b->depth = depth;
    b->palette = nullptr;
    b->master_palette = nullptr;
    // Negative sizes cannot be allocated; treat them as empty pictures.
    size_t w = width > 0 ? (size_t)width : 0, h = height > 0 ? (size_t)height : 0;
    // Work bitmaps start zeroed so that every run is deterministic.
    if (depth == 18) {
        b->pixels = (uint8_t *)m_alloc_zeroed(w * 4 * h);
    } else {
        b->pixels = (uint8_t *)m_alloc_zeroed(w * h);
        // Every depth other than 18 is treated as a palette picture with two 256 x 4-byte
        // palettes.
        b->palette = (uint8_t *)m_alloc_zeroed(1024);
        b->master_palette = (uint8_t *)m_alloc_zeroed(1024);
    }
    return b;
}

void m_freebitmap(Bitmap *bitmap) {
    if (!bitmap) return;
    uint64_t bytes = m_bitmap_size(bitmap->width, bitmap->height, bitmap->depth);
    // The subtraction is clamped at zero so that bitmaps that were never counted cannot wrap the
    // total below zero.
    m_bitmap_bytes -= bytes < m_bitmap_bytes ? bytes : m_bitmap_bytes; // tests build some by hand
    if (bitmap->depth != 18) {
        m_free(bitmap->palette);
        m_free(bitmap->master_palette);
    }
    m_free(bitmap->pixels);
    m_free(bitmap);
}

int m_openinput(const std::string &path, uint64_t &size, std::string &why, bool &missing) {
    missing = false;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, O_NOCTTY keeps a terminal
    // from becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT;
        why = strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // `why` is taken before close, which could change errno.
        why = strerror(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        // A directory gets the system's own "Is a directory" text; other kinds of file get the
        // fixed phrases.
        why = S_ISDIR(st.st_mode)                          ? strerror(EISDIR)
              : S_ISFIFO(st.st_mode)                       ? "not a regular file (a FIFO)"
              : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "not a regular file (a device)"
                                                           : "not a regular file";
        close(fd);
        return -1;
    }
    // A regular file never blocks; reads go on as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The size is the one fstat saw at open. A file that shrinks afterwards is caught by the
    // readers stopping at end of file.
    size = (uint64_t)st.st_size;
    return fd;
}

bool m_readto(int fd, uint8_t *dst, uint64_t n, uint64_t &got, std::string &why) {
    got = 0;
    while (got < n) {
        // read may return fewer bytes than asked, so the loop continues from `got`, and an
        // interrupted call is simply retried.
        ssize_t r = read(fd, dst + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            why = strerror(errno);
            return false;
        }
        // End of file still returns true, with `got` below `n`.
        if (r == 0) break; // shorter than it was
        got += (uint64_t)r;
    }
    return true;
}

bool m_readinput(int fd, uint64_t n, std::vector<uint8_t> &out, std::string &why) {
    size_t at = out.size();
    out.resize(at + n);
    uint64_t got;
    bool ok = m_readto(fd, out.data() + at, n, got, why);
    // Appends after what `out` already held. On success the vector is trimmed to what was read:
    // 128 held, n 1000, 600 read gives 728. On failure the partial bytes are dropped.
    out.resize(at + (ok ? got : 0));
    return ok;
}

bool m_readwhole(const std::string &path, uint64_t limit, const char *what,
                 std::vector<uint8_t> &out, std::string &why, bool &missing) {
    uint64_t size;
    int fd = m_openinput(path, size, why, missing);
    if (fd < 0) return false;
    // The limit is checked against the fstat size before any resize, so an oversized file
    // allocates nothing.
    bool ok = size <= limit;
    if (!ok)
        why = std::to_string(size) + " bytes, more than the " + std::to_string(limit) + " a " +
              what + " may have";
    else
        ok = m_readinput(fd, size, out, why);
    close(fd);
    return ok;
}

int m_opendata(const std::string &path, uint64_t &size) {
    std::string why;
    bool missing;
    int fd = m_openinput(path, size, why, missing);
    if (fd < 0) {
        // m_fatalf does not return, so the second message is reached only when the file exists.
        // The missing-file text has no space after the colon.
        if (missing) m_fatalf("File not found:%s", path.c_str());
        m_fatalf("Cannot read %s: %s", path.c_str(), why.c_str());
    }
    return fd;
}

FileBlock *m_loadfile(const char *path) {
    std::string full = m_datapath(path);
    uint64_t size, got = 0;
    int fd = m_opendata(full, size);
    std::string why;
    if (size > M_MAX_RAW_FILE) {
        // The descriptor is closed first, so a test hook that throws leaves nothing open.
        close(fd);
        m_fatalf("Cannot read %s: %" PRIu64 " bytes, more than the %" PRIu64
                 " a data file may have",
                 full.c_str(), size, M_MAX_RAW_FILE);
    }
    // Read straight into the block: no buffer to clear and copy.
    uint8_t *data = (uint8_t *)m_alloc(size);
    bool ok = m_readto(fd, data, size, got, why);
    close(fd);
    if (!ok) {
        m_free(data);
        m_fatalf("Cannot read %s: %s", full.c_str(), why.c_str());
    }
    FileBlock *fb = (FileBlock *)m_alloc(sizeof(FileBlock));
    fb->data = data; // an empty file: m_alloc gives a block all the same
    // The cast fits because the size was limited to M_MAX_RAW_FILE. A file that shrank records
    // only the bytes actually read.
    fb->size = (int32_t)got;
    return fb;
}

FileBlock *m_fileblock(const void *data, size_t n) {
    FileBlock *fb = (FileBlock *)m_alloc(sizeof(FileBlock));
    fb->data = (uint8_t *)m_alloc(n);
    // The copy is skipped for n of zero, where `data` may be null.
    if (n) memcpy(fb->data, data, n);
    fb->size = (int32_t)n;
    return fb;
}

void m_freefile(FileBlock *block) {
    if (!block) return;
    m_free(block->data);
    m_free(block);
}

void m_warnf(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    // Messages longer than 1023 characters are cut off by vsnprintf.
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (m_warn_hook)
        m_warn_hook(buf);
    else
        fprintf(stderr, "quorvane: warning: %s\n", buf);
}

bool m_fatal_to_stderr = false;

// The modules to stop before a fatal error ends the program, in the order
// they registered.
static void (*fatal_stops[8])();
static int fatal_stop_count;

void m_at_fatal(void (*stop)()) {
    // Duplicates are ignored, and registrations after the eighth are dropped without notice.
    for (int i = 0; i < fatal_stop_count; i++)
        if (fatal_stops[i] == stop) return;
    if (fatal_stop_count < (int)(sizeof fatal_stops / sizeof fatal_stops[0]))
        fatal_stops[fatal_stop_count++] = stop;
}

std::string m_fatal_line(const char *message) {
    char at[48];
    // The time is converted to seconds through float: a systemtime of 1500000 prints " at
    // :1.500000".
    snprintf(at, sizeof at, " at :%f", (double)((float)systemtime * 0.000001f));
    return std::string("Fatal Error: ") + message + at;
}

void m_fatalerror(const char *message) {
    if (m_fatal_hook) {
        m_fatal_hook(message);
        // Aborting when the hook returns keeps the [[noreturn]] promise.
        abort(); // a hook must not return
    }
    // Latest first: the sound stops before the screen that started before it.
    for (int i = fatal_stop_count; i-- > 0;) fatal_stops[i]();
    FILE *out = m_fatal_to_stderr ? stderr : stdout;
    fprintf(out, "%s\n", m_fatal_line(message).c_str());
    fflush(out);
    // Exit status 1 reports the failure (a normal run ends with 0).
    exit(1);
}

void m_fatalf(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // Messages are cut off at 1023 characters, as in m_warnf.
    m_fatalerror(buf);
}
