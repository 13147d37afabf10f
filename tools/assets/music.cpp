// music.cpp: the soundtrack synthesiser.
#include "music.h"

#include <cmath>

std::vector<int8_t> music_render() {
    size_t n = (size_t)(MUSIC_SECONDS * MUSIC_RATE);
    std::vector<int8_t> out(n);
    for (size_t i = 0; i < n; i++) {
        double t = (double)i / MUSIC_RATE;
        double beat = std::fmod(t, 0.5);
        double v = 40 * std::sin(6.283185307179586 * 110 * t) * std::exp(-beat * 6);
        out[i] = (int8_t)std::lround(v);
    }
    return out;
}
