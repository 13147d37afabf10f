// transport.h: the transport of a live show, apart from any window or clock:
// what the editing keys do (pause, exact seeks, frame steps, a loop, muting
// and soloing layers, the panel) and which frame a clock reading shows. The
// live window and the browser page each drive one through its hooks.
//
//   Transport tr;  tr.fps = o.fps;
//   tr.draw = ...;        // draws and presents the frame at t (= tr.shown_t)
//                         // without the tr_hidden() layers
//   tr.moved = ...;       // the show jumped to t: the clock and the sound go on from t
//   tr.pause_sound = ...; // the sound stops / goes on
//   seek_init(o.fps); seek_to(start); tr.shown_t = start;
//   each frame, unless paused:  if (!tr_play(tr, clock_show_time)) break;  // the end
//   each key released:          tr_key(tr, sym, shift);
//
// Keys (SDL key symbols): P pauses and resumes; Left / Right seek 1 s back /
// ahead, Page Up / Page Down 10 s back / ahead, Home to 0; while paused,
// comma and period step one frame back / ahead on the fixed grid; [ and ]
// set the loop's start and end at the frame shown, L turns looping on and
// off; Tab shows the panel; 0-9 and minus mute layer 0-10, with Shift they
// solo it (again: all back). Every seek lands on the exact state of its show
// time (seek.h) and draws its frame at once.
#pragma once
#include <cstdint>
#include <vector>

struct OverlayInfo;

struct Transport {
    int fps = 60;        // the fixed grid of seeks and steps
    int32_t shown_t = 0; // show time of the frame on screen
    bool drawn = false;  // a frame is on screen
    bool paused = false, looping = false, panel = false;
    int32_t loop_a = -1, loop_b = -1; // loop marks, -1 unset
    uint64_t muted = 0;               // bit n: layer n muted
    int solo = -1;                    // the layer soloed, -1 none
    // Each record's line in the timeline's text (lines[layer][record]), for
    // the panel; null: not known.
    const std::vector<std::vector<int>> *lines = nullptr;
    void (*draw)(int32_t t) = nullptr;
    void (*moved)(int32_t t) = nullptr;
    void (*pause_sound)(bool paused) = nullptr;
};

// Acts on a released key; false when it is not one of the keys above (the
// caller's own: quit, skip, fullscreen, ...).
bool tr_key(Transport &tr, int32_t sym, bool shift);
// The exact state at t (clamped to the show), its frame drawn; then moved(t).
void tr_jump(Transport &tr, int64_t t);
void tr_set_paused(Transport &tr, bool paused);
// The frame of show time t while playing: drawn, or with the loop on and t
// at or past its end, the loop's start instead. False at the end of the
// show without a loop: nothing is drawn.
bool tr_play(Transport &tr, int32_t t);
// A show time inside the show: 0 .. its length - 1.
int32_t tr_clamp(int64_t t);
// The layers left out of the frame shown (bit n = layer n).
uint64_t tr_hidden(const Transport &tr);
// The panel's part of `info`: time, pause, loop, each layer with its record
// (its times, its line when `lines` is set).
void tr_panel(const Transport &tr, OverlayInfo &info);
