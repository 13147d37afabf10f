// overlay.h: the live window's panel and error line, drawn with a small
// built-in 3 x 5 font onto a 320 x 240 5-6-5 screen (a copy on its way to
// the window, never the frame or a capture).
//
//   OverlayInfo info;  info.panel = true;  info.t = systemtime; ...
//   ov_draw(screen, info);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OverlayLayer {
    std::string effect; // effect name, empty when the layer is exhausted
    int32_t slot_a, slot_b, slot_c;
    float progress; // 0..1 of the current record, -1 before its start
    bool muted, soloed, hidden;
    int32_t start_us = 0, end_us = 0; // of the current record
    int line = 0;                     // its line in the timeline's text, 0 unknown
};

struct OverlayInfo {
    bool panel = false;    // Tab: time, fps, layers, loop marks
    int32_t t = 0;         // show time of the frame shown
    int32_t length_us = 0; // end of the show
    float fps = 0;
    bool paused = false;
    bool looping = false;
    int32_t loop_a = -1, loop_b = -1; // loop marks, -1 unset
    std::vector<OverlayLayer> layers;
    // Each driven field of a current record and its value: "2 x_start=12.5 (sway)".
    std::vector<std::string> driven;
    std::string error; // shown whenever not empty
    // A long replay under way: its line and how far it has come (0..1; -1: none).
    std::string replay;
    float replay_part = -1;
};

void ov_draw(uint16_t *screen, const OverlayInfo &info);

// Text at (x, y) in glyphs of 3 x 5 pixels times `scale`, 4 x scale apart;
// lower case shows as upper case, unknown characters as '?'. Returns the x
// after the text.
int ov_text(uint16_t *screen, int x, int y, const std::string &s, uint16_t colour, int scale);
// Darkens a rectangle to a quarter, so text over the show stays readable.
void ov_dim(uint16_t *screen, int x, int y, int w, int h);
void ov_fill(uint16_t *screen, int x, int y, int w, int h, uint16_t colour);
