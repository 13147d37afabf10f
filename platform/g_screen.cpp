// g_screen.cpp: frame conversion, the frame picture and the SDL window.
#include "g_screen.h"

#include "m_mem.h"

#include <SDL.h>
#include <cstdlib>
#include <cstring>

GMode g_mode = G_WINDOW;
int g_scale = 1;
int32_t with_borders = 1;
int32_t borderflag = 0;
uint16_t g_screen[SCREEN_W * SCREEN_H];

void (*g_overlay)(uint16_t *screen) = nullptr;
static uint16_t overlaid[SCREEN_W * SCREEN_H];
static SDL_Surface *scrn = nullptr;
static FileBlock *borderpic = nullptr;
static bool sdl_started = false;

bool g_window_open() {
    return scrn != nullptr;
}

void g_init() {
    borderpic = m_loadfile("gfx/border.chk");
    if (borderpic->size < BORDER_BYTES)
        m_fatalf("Frame picture too short (%d of %d bytes):%s", borderpic->size, BORDER_BYTES,
                 m_datapath("gfx/border.chk").c_str());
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
    const uint16_t *screen = g_screen;
    if (g_overlay) {
        memcpy(overlaid, g_screen, sizeof overlaid);
        g_overlay(overlaid);
        screen = overlaid;
    }
    if (SDL_MUSTLOCK(scrn) && SDL_LockSurface(scrn) < 0) return;
    const int s = g_scale;
    if (scrn->format->BytesPerPixel == 2) {
        for (int y = 0; y < SCREEN_H; y++) {
            const uint16_t *src = screen + y * SCREEN_W;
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

void g_present() {
    if (scrn) blit_to_window();
}

void g_toggle_fullscreen() {
    if (scrn) SDL_WM_ToggleFullScreen(scrn);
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
