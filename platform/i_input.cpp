// i_input.cpp: SDL event polling.
#include "i_input.h"

#include "g_screen.h"

#include <SDL.h>

int32_t i_translate(int type, int sym) {
    if (type == SDL_KEYUP) {
        switch (sym) {
        case SDLK_ESCAPE:
            return KEY_QUIT;
        case SDLK_SPACE:
            return KEY_SKIP;
        case SDLK_UP:
            with_borders = 1;
            // Clearing borderflag makes the next g_update redraw the frame picture, which the
            // doubled presentation had drawn over.
            borderflag = 0;
            return KEY_NONE;
        case SDLK_DOWN:
            with_borders = 0;
            return KEY_NONE;
        default:
            return KEY_NONE;
        }
    }
    if (type == SDL_QUIT) return KEY_QUIT;
    return KEY_NONE;
}

IEvent i_getevent() {
    // Without a window SDL is never polled, so offline and headless runs always get nothing.
    if (!g_window_open()) return {KEY_NONE, 0, false};
    SDL_Event ev;
    // Only one event is taken per call; any others wait for later calls.
    if (!SDL_PollEvent(&ev)) return {KEY_NONE, 0, false};
    // Events other than key releases get sym 0 and no Shift.
    int sym = ev.type == SDL_KEYUP ? (int)ev.key.keysym.sym : 0;
    bool shift = ev.type == SDL_KEYUP && (ev.key.keysym.mod & KMOD_SHIFT);
    return {i_translate(ev.type, sym), sym, shift};
}

int32_t i_getkey() {
    return i_getevent().code;
}
