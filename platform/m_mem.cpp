// m_mem.cpp: allocation, bitmaps, whole-file loading, slots, fatal errors.
#include "m_mem.h"

#include "g_screen.h"
#include "i_input.h"
#include "l_clock.h"
#include "s_sound.h"
#include "core/show.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Bitmap *textures[SLOT_COUNT];
std::string slotfiles[PICTURE_SLOTS];
std::string m_datadir;
void (*m_fatal_hook)(const char *message) = nullptr;
void (*m_warn_hook)(const char *message) = nullptr;
uint64_t m_bitmap_bytes = 0;

// clang-format off
const char *const textnames[NAMED_SLOTS] = {
    "gfx/01.pcx", "gfx/02.pcx", "gfx/03.pcx", "gfx/04.pcx", "gfx/05.pcx", "gfx/06.pcx",
    "gfx/07.pcx", "gfx/08.pcx", "gfx/09.pcx",
    "gfx/11.pcx", "gfx/12.pcx", "gfx/13.pcx", "gfx/14.pcx", "gfx/15.pcx", "gfx/16.pcx",
    "gfx/17.pcx", "gfx/18.pcx", "gfx/19.pcx", "gfx/20.pcx", "gfx/21.pcx", "gfx/22.pcx",
    "gfx/23.pcx", "gfx/24.pcx", "gfx/25.pcx", "gfx/26.pcx", "gfx/27.pcx", "gfx/28.pcx",
    "gfx/29.pcx", "gfx/30.pcx", "gfx/31.pcx", "gfx/32.pcx", "gfx/33.pcx", "gfx/34.pcx",
    "gfx/35.pcx", "gfx/36.pcx", "gfx/37.pcx", "gfx/38.pcx", "gfx/39.pcx", "gfx/40.pcx",
    "gfx/41.pcx", "gfx/42.pcx", "gfx/43.pcx", "gfx/44.pcx", "gfx/45.pcx",
    "gfx/m01.pcx", "gfx/m02.pcx", "gfx/m03.pcx", "gfx/m04.pcx", "gfx/m05.pcx", "gfx/m06.pcx",
    "gfx/m07.pcx", "gfx/m08.pcx", "gfx/m09.pcx",
    "gfx/m11.pcx", "gfx/m12.pcx", "gfx/m13.pcx", "gfx/m14.pcx", "gfx/m15.pcx", "gfx/m16.pcx",
    "gfx/m17.pcx", "gfx/m18.pcx", "gfx/m19.pcx", "gfx/m20.pcx", "gfx/m21.pcx", "gfx/m22.pcx",
    "gfx/m23.pcx", "gfx/m24.pcx", "gfx/m25.pcx", "gfx/m26.pcx", "gfx/m27.pcx", "gfx/m28.pcx",
    "gfx/m29.pcx", "gfx/m30.pcx",
    "gfx/t01.pcx", "gfx/t02.pcx", "gfx/t03.pcx", "gfx/t04.pcx", "gfx/t05.pcx", "gfx/t06.pcx",
    "gfx/t07.pcx", "gfx/t08.pcx", "gfx/t09.pcx",
    "gfx/t11.pcx", "gfx/t12.pcx", "gfx/t13.pcx", "gfx/t14.pcx", "gfx/t15.pcx", "gfx/t16.pcx",
    "gfx/t17.pcx", "gfx/t18.pcx", "gfx/t19.pcx", "gfx/t20.pcx", "gfx/t21.pcx", "gfx/t22.pcx",
    "gfx/t23.pcx", "gfx/t24.pcx", "gfx/t25.pcx", "gfx/t26.pcx", "gfx/t27.pcx", "gfx/t28.pcx",
    "gfx/t29.pcx", "gfx/t30.pcx", "gfx/t31.pcx", "gfx/t32.pcx", "gfx/t33.pcx",
    "gfx/balls01.pcx", "gfx/balls02.pcx", "gfx/balls03.pcx", "gfx/balls04.pcx", "gfx/black.pcx",
    "gfx/cmirel.pcx", "gfx/cmirelb.pcx", "gfx/cmirelb2.pcx", "gfx/cmirelb3.pcx",
    "gfx/c8k3.pcx", "gfx/c8k3b.pcx", "gfx/c8k3b2.pcx", "gfx/c8k3b3.pcx",
    "gfx/cdovan.pcx", "gfx/cdovanbh.pcx", "gfx/cdovanb2.pcx", "gfx/cdovanb3.pcx",
    "gfx/ckesh.pcx", "gfx/ckeshb.pcx", "gfx/ckeshb2.pcx",
    "gfx/end.pcx", "gfx/endb.pcx", "gfx/dead2.pcx",
    "gfx/ifive.pcx", "gfx/ithreee.pcx", "gfx/ione.pcx", "gfx/iqrv.pcx", "gfx/schnee.pcx",
    "gfx/gay.pcx", "gfx/gayb.pcx", "gfx/gayb2.pcx", "gfx/good.pcx", "gfx/goodb.pcx",
    "gfx/rulez.pcx", "gfx/rulezb.pcx", "gfx/usa.pcx", "gfx/usab.pcx", "gfx/words.pcx",
    "gfx/wordsb.pcx", "gfx/mwrap01.pcx", "gfx/mwrap02.pcx", "gfx/mwrap03.pcx",
    "gfx/twrap01.pcx", "gfx/twrap02.pcx", "gfx/twrap03.pcx", "gfx/flare.pcx",
    "gfx/know180.pcx", "gfx/know180b.pcx", "gfx/pal.pcx", "gfx/white.pcx", "gfx/pal2.pcx",
    "gfx/black2.pcx", "gfx/goodw.pcx", "gfx/goodwb.pcx", "gfx/pal3.pcx", "gfx/pal4.pcx",
    "gfx/pal5.pcx", "gfx/pal6.pcx", "gfx/pal3b.pcx", "gfx/pal4b.pcx", "gfx/pal5b.pcx",
    "gfx/pal6b.pcx", "gfx/palbig.pcx", "gfx/dead3.pcx",
};
// clang-format on

std::string m_datapath(const char *path) {
    if (m_datadir.empty() || path[0] == '/') return path;
    std::string p = m_datadir;
    if (p.back() != '/') p += '/';
    return p + path;
}

void m_init() {}
void m_shutdown() {}

void *m_alloc(size_t size) {
    void *p = malloc(size ? size : 1);
    if (!p) m_fatalerror("Memory allocation error");
    return p;
}

void m_free(void *p) {
    free(p);
}

uint64_t m_bitmap_size(int32_t width, int32_t height, int32_t depth) {
    uint64_t w = width > 0 ? (uint64_t)width : 0, h = height > 0 ? (uint64_t)height : 0;
    return depth == 18 ? w * h * 4 : w * h + 2048;
}

void m_reserve_bitmap(uint64_t bytes, const char *name) {
    if (bytes > M_MAX_BITMAP_BYTES - m_bitmap_bytes)
        m_fatalf("Pictures too large: %s needs %" PRIu64 " bytes, more than the %" PRIu64
                 " of %" PRIu64 " a show may use that are left",
                 name, bytes, M_MAX_BITMAP_BYTES - m_bitmap_bytes, M_MAX_BITMAP_BYTES);
    m_bitmap_bytes += bytes;
}

Bitmap *m_allocbitmap(int32_t width, int32_t height, int32_t depth) {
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
        b->pixels = (uint8_t *)m_alloc(w * 4 * h);
        memset(b->pixels, 0, w * 4 * h);
    } else {
        b->pixels = (uint8_t *)m_alloc(w * h);
        memset(b->pixels, 0, w * h);
        b->palette = (uint8_t *)m_alloc(1024);
        b->master_palette = (uint8_t *)m_alloc(1024);
        memset(b->palette, 0, 1024);
        memset(b->master_palette, 0, 1024);
    }
    return b;
}

void m_freebitmap(Bitmap *bitmap) {
    if (!bitmap) return;
    uint64_t bytes = m_bitmap_size(bitmap->width, bitmap->height, bitmap->depth);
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
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT;
        why = strerror(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        why = strerror(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode)                          ? strerror(EISDIR)
              : S_ISFIFO(st.st_mode)                       ? "not a regular file (a FIFO)"
              : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "not a regular file (a device)"
                                                           : "not a regular file";
        close(fd);
        return -1;
    }
    // A regular file never blocks; reads go on as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = (uint64_t)st.st_size;
    return fd;
}

bool m_readinput(int fd, uint64_t n, std::vector<uint8_t> &out, std::string &why) {
    size_t at = out.size();
    out.resize(at + n);
    while (n > 0) {
        ssize_t got = read(fd, out.data() + at, n);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = strerror(errno);
            return false;
        }
        if (got == 0) break; // shorter than it was
        at += (size_t)got;
        n -= (uint64_t)got;
    }
    out.resize(at);
    return true;
}

bool m_readwhole(const std::string &path, uint64_t limit, const char *what,
                 std::vector<uint8_t> &out, std::string &why, bool &missing) {
    uint64_t size;
    int fd = m_openinput(path, size, why, missing);
    if (fd < 0) return false;
    bool ok = size <= limit;
    if (!ok)
        why = std::to_string(size) + " bytes, more than the " + std::to_string(limit) + " a " +
              what + " may have";
    else
        ok = m_readinput(fd, size, out, why);
    close(fd);
    return ok;
}

FileBlock *m_loadfile(const char *path) {
    std::string full = m_datapath(path);
    std::vector<uint8_t> bytes;
    std::string why;
    bool missing;
    if (!m_readwhole(full, M_MAX_RAW_FILE, "data file", bytes, why, missing)) {
        if (missing) m_fatalf("File not found:%s", full.c_str());
        m_fatalf("Cannot read %s: %s", full.c_str(), why.c_str());
    }
    FileBlock *fb = (FileBlock *)m_alloc(sizeof(FileBlock));
    fb->data = (uint8_t *)m_alloc(bytes.size());
    memcpy(fb->data, bytes.data(), bytes.size());
    fb->size = (int32_t)bytes.size();
    return fb;
}

void m_warnf(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (m_warn_hook)
        m_warn_hook(buf);
    else
        fprintf(stderr, "quorvane: warning: %s\n", buf);
}

void m_fatalerror(const char *message) {
    if (m_fatal_hook) {
        m_fatal_hook(message);
        abort(); // a hook must not return
    }
    s_shutdown();
    i_shutdown();
    g_shutdown();
    l_shutdown();
    printf("Fatal Error: %s at :%f\n", message, (double)((float)systemtime * 0.000001f));
    fflush(stdout);
    // Exit status 1 reports the failure (a normal run ends with 0).
    exit(1);
}

void m_fatalf(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    m_fatalerror(buf);
}

Bitmap *get_slot(int32_t n) {
    if (n == -1) return nullptr;
    if (n < 0 || n >= SLOT_COUNT) m_fatalf("Slot %d does not exist (slots are 0 to 199)", n);
    if (!textures[n]) {
        const char *name = n < PICTURE_SLOTS && !slotfiles[n].empty() ? slotfiles[n].c_str()
                           : n < NAMED_SLOTS                          ? textnames[n]
                                                                      : nullptr;
        if (!name) m_fatalf("Slot %d holds no picture", n);
        textures[n] = m_loadbitmap(name);
    }
    return textures[n];
}

void free_slots() {
    for (int i = 0; i < SLOT_COUNT; i++) {
        if (textures[i]) {
            m_freebitmap(textures[i]);
            textures[i] = nullptr;
        }
    }
}
