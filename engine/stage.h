// stage.h: timeline records, the layers the scheduler walks.
//
// A record names an effect by its three operations (platform/fx_entry.h
// gives their contract), its slots, its parameter block and its handle.
// A layer is an array of Stage records ended by a record with init_us == -1.
// Stageline holds one cursor per layer, ended by a null pointer; the
// scheduler moves the cursors forward and writes handles into the records.
#pragma once
#include "platform/fx_entry.h"

#include <cstdint>

struct Stage {
    int32_t init_us;
    int32_t start_us;
    int32_t end_us;
    fx_init_fn init;
    fx_render_fn render;
    fx_done_fn done;
    int32_t slot_a;
    int32_t slot_b;
    int32_t slot_c;
    void *params;
    void *handle;
};

constexpr int MAX_LAYERS = 64;
extern Stage *Stageline[MAX_LAYERS + 1];
