// g_screen.h: presentation of the 160 x 128 frame buffer on the 320 x 240 screen.
//
// Every presentation is drawn into g_screen, 240 rows of 320 5-6-5 pixels,
// exactly the pixels the window shows. With a window open, the rows that
// changed are then widened into the window's surface, which has the display's
// own format (so SDL converts nothing), with the captures' widening rule
// (r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4) and scaled by g_scale
// (nearest neighbour). Offline renders use g_screen alone, so a capture
// equals what the window shows.
//
//   g_mode = G_OFFLINE;          // or G_WINDOW (G_HEADLESS: SDL's dummy drivers)
//   g_framefile = "mine.png";    // optional: "none" = black surround
//   g_init();                    // loads the frame picture, opens the window
//   g_update(frame->pixels);     // once per frame
//   g_shutdown();
//
// with_borders: 1 = the frame as a 320 x 128 band inside the frame picture,
// 0 = pixel-doubled to fill the window. Up and Down switch it (i_input).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum GMode { G_OFFLINE, G_WINDOW, G_HEADLESS };

constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 240;
constexpr int BORDER_BYTES = 320 * 200 * 4;

extern GMode g_mode;
extern int g_scale; // window size factor, 1 = 320 x 240
extern int32_t with_borders;
extern int32_t borderflag;
extern uint16_t g_screen[SCREEN_W * SCREEN_H];
// The frame picture of the bordered presentation: empty for the built-in
// "gfx/border.chk", "none" for a plain black surround, or a file: a 320 x 200
// PNG, or raw 320 x 200 pixels of 4 bytes (0, r, g, b).
extern std::string g_framefile;

// Reads a frame picture file into the raw layout (BORDER_BYTES); false with
// a message naming the file on any problem.
bool g_load_frame(const std::string &path, std::vector<uint8_t> &out, std::string &error);

// The file the frame picture is read from ("none" for the black surround).
std::string g_framepath();
// After g_init: reads the frame picture g_framefile names again and shows it
// from the next presentation. On any problem returns false with a message
// naming the file, and the picture shown stays as it was.
bool g_reload_frame(std::string &error);

void g_init();
void g_update(const uint8_t *pixels);
void g_shutdown();
bool g_window_open();
// Live window only: drawn over a copy of g_screen on its way to the window,
// so it never reaches g_screen or a capture. Null = nothing.
extern void (*g_overlay)(uint16_t *screen);
// Shows g_screen (with the overlay) in the window again, without a new frame.
void g_present();
void g_toggle_fullscreen();
