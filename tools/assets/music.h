// music.h: the show's soundtrack, synthesised.
//
// music_render() gives the whole piece as signed 8-bit mono samples at
// MUSIC_RATE a second, MUSIC_SECONDS long.
#pragma once
#include <cstdint>
#include <vector>

constexpr int MUSIC_RATE = 11025;
constexpr double MUSIC_SECONDS = 186.0;

std::vector<int8_t> music_render();
