// music.h: the show's soundtrack, synthesised.
//
//   std::vector<int8_t> pcm = music_render();   // the whole piece at once
//
// or, part by part on several threads (each part is independent):
//
//   std::vector<Mix> parts(MUSIC_PARTS);
//   parts[k] = music_part(k);                    // any order, any thread
//   std::vector<int8_t> pcm = music_master(parts);
//
// The result is signed 8-bit mono at MUSIC_RATE a second, MUSIC_SECONDS long,
// made for the player's 3/4 scaling: its levels use the player's whole range.
#pragma once
#include "synth.h"

#include <cstdint>
#include <vector>

constexpr int MUSIC_RATE = 11025;
constexpr double MUSIC_SECONDS = 186.0;
constexpr int MUSIC_PARTS = 8;

// Part k (0..MUSIC_PARTS - 1) of the piece, at MUSIC_RATE.
Mix music_part(int k);
// Sums the parts in order, adds echo and reverb, sets the level and rounds to 8 bits.
std::vector<int8_t> music_master(const std::vector<Mix> &parts);
std::vector<int8_t> music_render();
// The file byte that the player's 3/4 scaling turns into `level` (-96..95).
int8_t music_byte(int level);
