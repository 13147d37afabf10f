// b_timing.h: average time of the screen update and six effects.
//
//   b_start(); fx_bgzoom_render(...); b_stop(B_KEY(fx_bgzoom_render));
//   b_result();   // prints "Timing results (average):" and seven rows
//
// The rows and labels of the effects come from their entries (timing_row,
// timing_label); b_reset sets them up and must come first. A key that is not
// in the table (any other effect) changes nothing.
#pragma once
#include <cstdint>
#include <cstdio>

using BKey = uintptr_t;
#define B_KEY(fn) ((BKey)(fn))
constexpr BKey B_REFRESH = 1;

struct TimingEntry {
    BKey key;
    int32_t total_us;
    int32_t count;
    const char *label;
};

constexpr int TIMING_ROWS = 7;
extern TimingEntry timing_table[TIMING_ROWS];
extern int32_t stime2;
// False: b_start and b_stop do nothing (a run that prints no report, where
// reading the clock costs more than the effects it times).
extern bool b_timed;

void b_start();
void b_stop(BKey key);
void b_result(FILE *out = stdout);
void b_reset();
