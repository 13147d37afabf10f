// g_screen.cpp: frame conversion, the frame picture and the SDL window.
#include "g_screen.h"

#include "m_mem.h"
#include "m_png.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

GMode g_mode = G_WINDOW;
int g_scale = 1;
int32_t with_borders = 1;
int32_t borderflag = 0;
uint16_t g_screen[SCREEN_W * SCREEN_H];
std::string g_framefile;

static SDL_Surface *scrn = nullptr;
static FileBlock *borderpic = nullptr;
static bool sdl_started = false;

bool g_window_open() {
    return scrn != nullptr;
}

bool g_load_frame(const std::string &path, std::vector<uint8_t> &out, std::string &error) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + strerror(errno);
        return false;
    }
    uint8_t head[8] = {};
    size_t got = fread(head, 1, sizeof head, f);
    fclose(f);
    if (png_is_png(head, got)) {
        PngPicture p;
        if (!png_read_file(path, p, error)) return false;
        if (p.w != SCREEN_W || p.h != 200) {
            error = path + ": a frame picture must be 320 x 200, not " + std::to_string(p.w) +
                    " x " + std::to_string(p.h);
            return false;
        }
        std::vector<uint8_t> rgb = png_rgb(p);
        out.assign(BORDER_BYTES, 0);
        for (size_t i = 0; i < (size_t)SCREEN_W * 200; i++) memcpy(&out[i * 4 + 1], &rgb[i * 3], 3);
        return true;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    if (st.st_size < BORDER_BYTES) {
        error = path + ": a frame picture is a 320 x 200 PNG or " + std::to_string(BORDER_BYTES) +
                " bytes of raw pixels; this file is neither (" + std::to_string(st.st_size) +
                " bytes)";
        return false;
    }
    out.assign(BORDER_BYTES, 0);
    f = fopen(path.c_str(), "rb");
    bool ok = f && fread(out.data(), 1, BORDER_BYTES, f) == BORDER_BYTES;
    if (f) fclose(f);
    if (!ok) error = path + ": cannot be read";
    return ok;
}

void g_init() {
    if (g_framefile.empty()) {
        borderpic = m_loadfile("gfx/border.chk");
        if (borderpic->size < BORDER_BYTES)
            m_fatalf("Frame picture too short (%d of %d bytes):%s", borderpic->size, BORDER_BYTES,
                     m_datapath("gfx/border.chk").c_str());
    } else {
        std::vector<uint8_t> raw;
        std::string error;
        if (g_framefile != "none" && !g_load_frame(g_framefile, raw, error))
            m_fatalf("%s", error.c_str());
        raw.resize(BORDER_BYTES); // none: all black
        borderpic = (FileBlock *)m_alloc(sizeof(FileBlock));
        borderpic->size = BORDER_BYTES;
        borderpic->data = (uint8_t *)m_alloc(BORDER_BYTES);
        memcpy(borderpic->data, raw.data(), BORDER_BYTES);
    }
    if (g_mode == G_OFFLINE) return;
    if (g_mode == G_HEADLESS) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Audio is started by the sound module, so a machine without sound still shows the show.
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0)
        m_fatalf("Cannot start SDL: %s (without a display use --headless or --render)",
                 SDL_GetError());
    sdl_started = true;
    if (g_scale < 1) g_scale = 1;
    scrn = SDL_SetVideoMode(SCREEN_W * g_scale, SCREEN_H * g_scale, 16, 0);
    if (!scrn)
        m_fatalf("Cannot open the %dx%d window: %s (without a display use --headless or --render)",
                 SCREEN_W * g_scale, SCREEN_H * g_scale, SDL_GetError());
    SDL_WM_SetCaption("Quorvane", "QRV");
    SDL_ShowCursor(0);
}

static void draw_frame_picture() {
    memset(g_screen, 0, SCREEN_W * 20 * 2);
    memset(g_screen + SCREEN_W * 220, 0, SCREEN_W * 20 * 2);
    const uint8_t *src = borderpic->data;
    for (int r = 0; r < 200; r++) {
        uint16_t *row = g_screen + (20 + r) * SCREEN_W;
        for (int x = 0; x < SCREEN_W; x++, src += 4) row[x] = g_border565(src);
    }
}

static void convert_row(const uint8_t *src, uint16_t *dst) {
    for (int x = 0; x < 160; x++, src += 4) {
        uint16_t c = g_frame565(src);
        dst[2 * x] = c;
        dst[2 * x + 1] = c;
    }
}

// Copies g_screen to the window surface, honouring its pitch, lock and scale.
static void blit_to_window() {
    if (SDL_MUSTLOCK(scrn) && SDL_LockSurface(scrn) < 0) return;
    const int s = g_scale;
    if (scrn->format->BytesPerPixel == 2) {
        for (int y = 0; y < SCREEN_H; y++) {
            const uint16_t *src = g_screen + y * SCREEN_W;
            for (int sy = 0; sy < s; sy++) {
                uint16_t *dst = (uint16_t *)((uint8_t *)scrn->pixels + (y * s + sy) * scrn->pitch);
                if (s == 1) {
                    memcpy(dst, src, SCREEN_W * 2);
                } else {
                    for (int x = 0; x < SCREEN_W; x++)
                        for (int sx = 0; sx < s; sx++) dst[x * s + sx] = src[x];
                }
            }
        }
    }
    if (SDL_MUSTLOCK(scrn)) SDL_UnlockSurface(scrn);
    SDL_UpdateRect(scrn, 0, 0, 0, 0);
}

void g_update(const uint8_t *pixels) {
    if (with_borders) {
        if (borderflag == 0) {
            draw_frame_picture();
            borderflag = -1;
        }
        for (int y = 0; y < 128; y++)
            convert_row(pixels + y * 160 * 4, g_screen + (56 + y) * SCREEN_W);
    } else {
        for (int k = 0; k < 120; k++) {
            uint16_t *row = g_screen + 2 * k * SCREEN_W;
            convert_row(pixels + (k + 4) * 160 * 4, row);
            memcpy(row + SCREEN_W, row, SCREEN_W * 2);
        }
    }
    if (scrn) blit_to_window();
}

void g_shutdown() {
    scrn = nullptr;
    if (sdl_started) SDL_Quit();
    sdl_started = false;
    // Released so that a later start in the same process (the tests) leaks nothing.
    if (borderpic) {
        m_free(borderpic->data);
        m_free(borderpic);
        borderpic = nullptr;
    }
}
