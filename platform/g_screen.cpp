// g_screen.cpp: frame conversion, the frame picture and the SDL window.
#include "g_screen.h"

#include "m_mem.h"
#include "m_png.h"
#include "px_kernels.h"

#include <SDL.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

GMode g_mode = G_WINDOW;
int g_scale = 1;
int32_t with_borders = 1;
int32_t borderflag = 0;
uint16_t g_screen[SCREEN_W * SCREEN_H];
std::string g_framefile;

void (*g_overlay)(uint16_t *screen) = nullptr;
static uint16_t overlaid[SCREEN_W * SCREEN_H];
static SDL_Surface *scrn = nullptr;
static FileBlock *borderpic = nullptr;
static bool sdl_started = false;

// The window: its surface in the display's own format (so SDL converts
// nothing) and that format's widening tables. Which rows to redraw: without an
// overlay the window shows g_screen itself, and the rows that changed since
// are marked while they are drawn (`dirty`); with one it shows `overlaid`, and
// its rows are compared with a copy of what it shows (`shown`).
static PxFormat window_format;
// What the window shows: unknown (all rows are redrawn), g_screen as it was
// but for the dirty rows, or `shown`.
enum Shows { SHOWS_UNKNOWN, SHOWS_SCREEN, SHOWS_OVERLAID };
static Shows shows = SHOWS_UNKNOWN;
static bool dirty[SCREEN_H];
static uint16_t shown[SCREEN_W * SCREEN_H];
static bool screen_pairs = false; // every row of g_screen is of equal pairs (doubled)
alignas(64) static uint8_t line[SCREEN_W * 16 * 4]; // one window row, up to scale 16

static void open_window_format() {
    const SDL_PixelFormat *pf = scrn->format;
    window_format = px_format(pf->BytesPerPixel, pf->Rshift, pf->Gshift, pf->Bshift, pf->Rloss,
                              pf->Gloss, pf->Bloss);
    shows = SHOWS_UNKNOWN;
}

bool g_window_open() {
    return scrn != nullptr;
}

bool g_load_frame(const std::string &path, std::vector<uint8_t> &out, std::string &error) {
    uint64_t size;
    std::string why;
    bool missing;
    int fd = m_openinput(path, size, why, missing); // a regular file, never a FIFO
    std::vector<uint8_t> headv;
    bool ok = fd >= 0 && m_readinput(fd, 8, headv, why);
    if (fd >= 0) close(fd);
    if (!ok) {
        error = path + ": " + why;
        return false;
    }
    FILE *f;
    uint8_t head[8] = {};
    size_t got = headv.size();
    memcpy(head, headv.data(), got);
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
    ok = f && fread(out.data(), 1, BORDER_BYTES, f) == BORDER_BYTES;
    if (f) fclose(f);
    if (!ok) error = path + ": cannot be read";
    return ok;
}

std::string g_framepath() {
    return g_framefile.empty() ? m_datapath("gfx/border.chk") : g_framefile;
}

bool g_reload_frame(std::string &error) {
    std::vector<uint8_t> raw;
    if (g_framefile.empty()) {
        std::string path = g_framepath(), why;
        bool missing;
        if (!m_readwhole(path, M_MAX_RAW_FILE, "frame picture", raw, why, missing)) {
            error = "cannot read the frame picture " + path + ": " + why;
            return false;
        }
        if (raw.size() < (size_t)BORDER_BYTES) {
            error = "Frame picture too short (" + std::to_string(raw.size()) + " of " +
                    std::to_string(BORDER_BYTES) + " bytes):" + path;
            return false;
        }
    } else if (g_framefile != "none" && !g_load_frame(g_framefile, raw, error)) {
        return false;
    }
    raw.resize(BORDER_BYTES); // none: all black
    memcpy(borderpic->data, raw.data(), BORDER_BYTES);
    // The bordered presentation draws the picture again at its next frame;
    // the doubled one draws it when Up brings the picture back.
    borderflag = 0;
    return true;
}

void g_init() {
    m_at_fatal(g_shutdown);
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
        borderpic = m_fileblock(raw.data(), BORDER_BYTES);
    }
    if (g_mode == G_OFFLINE) return;
    if (g_mode == G_HEADLESS) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // Audio is started by the sound module, so a machine without sound still shows the show.
    if (SDL_Init(SDL_INIT_TIMER) < 0)
        m_fatalf("Cannot start SDL: %s (without a display use --headless or --render)",
                 SDL_GetError());
    sdl_started = true;
    // Without a display SDL would fall back to drawing text art into the
    // terminal: unless the user names a driver, only those that show a real
    // picture are tried.
    const char *named = getenv("SDL_VIDEODRIVER");
    bool video = false;
#ifdef __EMSCRIPTEN__
    named = "the page's canvas"; // the one driver there
#endif
    if (named && *named) {
        video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    } else {
        for (const char *driver : {"x11", "dga", "fbcon", "directfb", "svgalib"}) {
            setenv("SDL_VIDEODRIVER", driver, 1);
            video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            unsetenv("SDL_VIDEODRIVER");
            if (video) break;
        }
    }
    if (!video)
        m_fatalf("Cannot open a window: no display (%s); without a display use --headless or "
                 "--render",
                 SDL_GetError());
    if (g_scale < 1) g_scale = 1;
    if (g_scale > 16) g_scale = 16; // the most --scale allows
    // The display's own depth: the 5-6-5 screen is widened into it here exactly
    // as the captures widen it, instead of SDL converting a 16-bit surface.
    scrn = SDL_SetVideoMode(SCREEN_W * g_scale, SCREEN_H * g_scale, 0, 0);
    // A palette display (SDL's dummy driver is one) cannot show the colours
    // directly: a 32-bit surface there, which SDL converts.
    if (scrn && scrn->format->BytesPerPixel < 2)
        scrn = SDL_SetVideoMode(SCREEN_W * g_scale, SCREEN_H * g_scale, 32, 0);
    if (!scrn)
        m_fatalf("Cannot open the %dx%d window: %s (without a display use --headless or --render)",
                 SCREEN_W * g_scale, SCREEN_H * g_scale, SDL_GetError());
    open_window_format();
    SDL_WM_SetCaption("Quorvane", "QRV");
    SDL_ShowCursor(0);
}

static void draw_frame_picture() {
    memset(g_screen, 0, SCREEN_W * 20 * 2);
    memset(g_screen + SCREEN_W * 220, 0, SCREEN_W * 20 * 2);
    const uint8_t *src = borderpic->data;
    for (int r = 0; r < 200; r++) {
        uint16_t *row = g_screen + (20 + r) * SCREEN_W;
        for (int x = 0; x < SCREEN_W; x++, src += 4) row[x] = px_border565(src);
    }
    memset(dirty, 1, sizeof dirty);
}

// Draws frame row `src` into `copies` equal rows of g_screen from row y. With
// a window showing g_screen, it is first compared with what is there (the
// first of the rows: the others already equal it), so that only changed rows
// are marked for redrawing.
static void draw_frame_row(const uint8_t *src, int y, int copies) {
    uint16_t *row = g_screen + y * SCREEN_W;
    alignas(16) uint16_t fresh[SCREEN_W];
    const bool compare = scrn && shows == SHOWS_SCREEN;
    px_frame565x2(src, 160, compare ? fresh : row);
    if (compare) {
        if (!memcmp(fresh, row, sizeof fresh)) return;
        memcpy(row, fresh, sizeof fresh);
    }
    for (int c = 1; c < copies; c++) memcpy(row + c * SCREEN_W, row, SCREEN_W * 2);
    memset(dirty + y, 1, copies);
}

// Widens the rows to redraw into the window's surface and updates only those.
// A run of equal rows (every row of the doubled presentation is one of a
// pair) is widened once, at the window's scale, into `line`, then put into
// all its window rows.
static void blit_to_window() {
    const uint16_t *screen = g_screen;
    const bool overlay = g_overlay != nullptr;
    const bool pairs = screen_pairs && !overlay;
    if (overlay) {
        memcpy(overlaid, g_screen, sizeof overlaid);
        g_overlay(overlaid);
        screen = overlaid;
    }
    if (SDL_MUSTLOCK(scrn) && SDL_LockSurface(scrn) < 0) return;
    const int s = g_scale;
    const size_t row_bytes = (size_t)SCREEN_W * s * window_format.bytes;
    uint8_t *base = (uint8_t *)scrn->pixels;
    SDL_Rect rects[SCREEN_H / 2 + 1];
    int nrects = 0, run = -1;
    auto changed = [&](int y) {
        if (overlay)
            return shows != SHOWS_OVERLAID ||
                   memcmp(screen + y * SCREEN_W, shown + y * SCREEN_W, SCREEN_W * 2) != 0;
        return shows != SHOWS_SCREEN || dirty[y];
    };
    for (int y = 0; y <= SCREEN_H;) {
        if (y == SCREEN_H || !changed(y)) {
            if (run >= 0)
                rects[nrects++] =
                    SDL_Rect{0, (Sint16)(run * s), (Uint16)(SCREEN_W * s), (Uint16)((y - run) * s)};
            run = -1;
            y++;
            continue;
        }
        if (run < 0) run = y;
        const uint16_t *src = screen + y * SCREEN_W;
        int n = 1;
        if (pairs) // rows 2k and 2k + 1 are equal, and drawn together
            n = y % 2 == 0 && y + 1 < SCREEN_H && changed(y + 1) ? 2 : 1;
        else
            while (y + n < SCREEN_H && changed(y + n) &&
                   !memcmp(src + n * SCREEN_W, src, SCREEN_W * 2))
                n++;
        if (pairs)
            px_widen565_pairs(src, SCREEN_W, window_format, s, line);
        else
            px_widen565(src, SCREEN_W, window_format, s, line);
        px_put_rows(line, row_bytes, base + (size_t)y * s * scrn->pitch, scrn->pitch, n * s);
        if (overlay) memcpy(shown + y * SCREEN_W, src, (size_t)n * SCREEN_W * 2);
        y += n;
    }
    shows = overlay ? SHOWS_OVERLAID : SHOWS_SCREEN;
    memset(dirty, 0, sizeof dirty);
    px_put_done();
    if (SDL_MUSTLOCK(scrn)) SDL_UnlockSurface(scrn);
    if (nrects) SDL_UpdateRects(scrn, nrects, rects);
}

void g_update(const uint8_t *pixels) {
    if (with_borders) {
        if (borderflag == 0) {
            draw_frame_picture();
            borderflag = -1;
        }
        screen_pairs = false;
        for (int y = 0; y < 128; y++) draw_frame_row(pixels + y * 160 * 4, 56 + y, 1);
    } else {
        // Rows of pairs are compared by their first row only where they were
        // drawn as pairs.
        if (!screen_pairs && shows == SHOWS_SCREEN) shows = SHOWS_UNKNOWN;
        for (int k = 0; k < 120; k++) draw_frame_row(pixels + (k + 4) * 160 * 4, 2 * k, 2);
        screen_pairs = true;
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
    m_freefile(borderpic);
    borderpic = nullptr;
}
