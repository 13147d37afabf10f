// m_mem.cpp: allocation, bitmaps, whole-file loading, fatal errors.
#include "m_mem.h"

#include "g_screen.h"
#include "l_clock.h"
#include "s_sound.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string m_datadir;
void (*m_fatal_hook)(const char *message) = nullptr;

std::string m_datapath(const char *path) {
    if (m_datadir.empty() || path[0] == '/') return path;
    std::string p = m_datadir;
    if (p.back() != '/') p += '/';
    return p + path;
}

void *m_alloc(size_t size) {
    void *p = malloc(size ? size : 1);
    if (!p) m_fatalerror("Memory allocation error");
    return p;
}

void m_free(void *p) {
    free(p);
}

Bitmap *m_allocbitmap(int32_t width, int32_t height, int32_t depth) {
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
    if (bitmap->depth != 18) {
        m_free(bitmap->palette);
        m_free(bitmap->master_palette);
    }
    m_free(bitmap->pixels);
    m_free(bitmap);
}

FileBlock *m_loadfile(const char *path) {
    std::string full = m_datapath(path);
    FILE *f = fopen(full.c_str(), "rb");
    if (!f) m_fatalf("File not found:%s", full.c_str());
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    if (size < 0 || size > INT32_MAX) {
        fclose(f);
        m_fatalf("File not readable:%s", full.c_str());
    }
    FileBlock *fb = (FileBlock *)m_alloc(sizeof(FileBlock));
    fb->data = (uint8_t *)m_alloc((size_t)size);
    fb->size = (int32_t)fread(fb->data, 1, (size_t)size, f);
    fclose(f);
    return fb;
}

void m_fatalerror(const char *message) {
    if (m_fatal_hook) {
        m_fatal_hook(message);
        abort(); // a hook must not return
    }
    s_shutdown();
    g_shutdown();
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
