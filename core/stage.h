// stage.h: timeline records and the contract between scheduler and effects.
//
// An effect is three operations:
//   void *init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
//       -> handle; null means "not initialised", init is called again next frame
//   void render(void *handle, Bitmap *a, Bitmap *b, Bitmap *c,
//               int32_t elapsed_us, int32_t duration_us);
//   void done(void *handle);
// A layer is an array of Stage records ended by a record with init_us == -1.
// Stageline holds one cursor per layer, ended by a null pointer; the
// scheduler moves the cursors forward and writes handles into the records.
#pragma once
#include "platform/m_mem.h"

#include <cstdint>

using fx_init_fn = void *(*)(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
using fx_render_fn = void (*)(void *handle, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,
                              int32_t duration_us);
using fx_done_fn = void (*)(void *handle);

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

// Shared init and done for effects that need no state of their own:
// fx_token_init returns the non-null token 1, fx_params_init returns params.
void *fx_token_init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
void *fx_params_init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
void fx_nop_done(void *handle);
