// live.h: the live window: the show against the clock, with the keys of an
// editing session, the Tab panel, key recordings and reloading on change.
//
//   show_startup(o);
//   return live_run(o);      // plays until the end, Esc or a window close
//
// Keys (acting when released): Esc quits; Space skips one second ahead; Up
// and Down switch the presentation; P pauses and resumes (the sound too);
// Left / Right seek 1 s back / ahead, Page Up / Page Down 10 s back / ahead,
// Home to 0; while paused, comma and period step one frame back / ahead on
// the fixed grid; [ and ] set the loop's start and end at the frame shown,
// L turns looping on and off; Tab shows the panel; 0-9 and minus mute layer
// 0-10, with Shift they solo it (again: all back); F11 toggles fullscreen.
// Every seek lands on the exact state of its show time (frontend/seek.h), and
// the sound moves with it; a changed file is put in place by frontend/reload.h.
//
// A key recording (--record-keys writes one, --keys replays one) is text,
// one key a line: the microseconds since the show started playing, a space,
// and the key's name ("esc", "space", "up", "down", "p", "left", "right",
// "pageup", "pagedown", "home", ",", ".", "[", "]", "l", "tab", "f11", "0"
// to "9", "-", "quit" for a window close; "shift+" in front for Shift).
// Lines starting with '#' are comments. A replayed key acts on the first
// frame at or after its time, one key a frame.
#pragma once
#include "engine/show.h"

#include <cstdint>
#include <string>
#include <vector>

int live_run(const ShowOptions &o);

struct LiveKey {
    int32_t at_us; // since the show started playing
    int32_t sym;   // SDL key symbol, or LIVE_QUIT
    bool shift;
};
constexpr int32_t LIVE_QUIT = -1;

// Reads a key recording; on a bad line returns false with "FILE:LINE: what".
bool live_read_keys(const std::string &path, std::vector<LiveKey> &out, std::string &error);
// The name of a key in recordings, empty for keys the live window ignores.
std::string live_key_name(int32_t sym, bool shift);
