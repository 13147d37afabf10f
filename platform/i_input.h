// i_input.h: one window event per frame turned into a key code.
//
// i_getkey() returns 0 (nothing), 1 (quit: Escape released or window closed)
// or 57 (Space released: skip a second). Up and Down switch the presentation
// themselves and return 0. Keys act when released. Without a window it
// returns 0.
#pragma once
#include <cstdint>

constexpr int32_t KEY_NONE = 0;
constexpr int32_t KEY_QUIT = 1;
constexpr int32_t KEY_SKIP = 57;

int32_t i_getkey();

// One event for the live window: the key code above, and for a key release
// its SDL key symbol and whether Shift was held (sym 0 otherwise).
struct IEvent {
    int32_t code;
    int32_t sym;
    bool shift;
};
IEvent i_getevent();

// The key code of one SDL event (type, key symbol); also switches the presentation.
int32_t i_translate(int type, int sym);
