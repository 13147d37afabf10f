// timeline.h: the built-in show and the loading of a timeline into Stageline.
//
//   timeline_builtin();    // fresh copy of the built-in 200 records in 11 layers
//   ... the scheduler plays Stageline ...
//
// Each call makes fresh records (handles null, cursors at the first records),
// so a show can be played more than once in one process.
#pragma once
#include "stage.h"
#include "track.h"

constexpr int BUILTIN_LAYERS = 11;
constexpr int32_t SHOW_LENGTH_US = 185000000;

// Length of the show being played, in microseconds.
extern int32_t show_length_us;

// Loads the built-in timeline into Stageline and resets show_length_us.
void timeline_builtin();

// Installs layers given as arrays of records (each ended by an end marker).
// The records are copied; their handles are cleared; no tracks are installed.
void timeline_install(Stage *const *layers, int count, int32_t length_us);

// The first record of installed layer n (0 <= n < timeline_layer_count()),
// as timeline_install copied it; Stageline[n] is that layer's cursor.
int timeline_layer_count();
const Stage *timeline_layer(int n);

// The earliest show time at which layers `b` can play differently from
// layers `a`: the first time a record that differs between them (compared
// record by record in each layer: effect, times, slots, parameter values) is
// initialised, started or ended, or a record of either names a slot marked
// in `changed` (a picture whose pixels differ). A missing layer counts as
// empty. INT32_MAX when they play alike.
// With tracks (`ta` drives fields of a's blocks, `tb` of b's), a driven field
// counts as part of its record, and a record alike in everything but the
// values of its tracks changes at the first frame of the fixed step `fps`
// at which it would read another value (with fps <= 0: when it first acts).
int32_t timeline_first_change(const Stage *const *a, int na, const Stage *const *b, int nb,
                              const bool *changed, const TrackSet *ta = nullptr,
                              const TrackSet *tb = nullptr, int fps = 0);

// The name of a parameter block of the built-in show, or null.
const char *timeline_builtin_block_name(const void *block);
struct TimelineBlockName {
    const void *block;
    const char *name;
};

// The records of built-in layer n, end marker included (for printing and tests).
const Stage *timeline_builtin_layer(int n);
int timeline_builtin_count(int n);
