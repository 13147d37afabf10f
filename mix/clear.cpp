// clear.cpp: zeroes a bitmap once, when its record becomes current, so that
// effects which accumulate into a work bitmap start from black.
#include "mix/guard.h"
#include "mix/mix.h"

#include <cstring>

void *fx_clear_init(void *, Bitmap *a, Bitmap *, int32_t) {
    mix_need(a, "Clear: bitmap missing");
    size_t n = (size_t)mix_pixels(a);
    if (a->depth == 18) memset(a->pixels, 0, n * 4);
    if (a->depth == 8) memset(a->pixels, 0, n);
    return FX_NO_STATE;
}

// Clearing happens when the record becomes current; a frame has nothing to do.
static void clear_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}

extern constinit const FxEntry fx_clear = {
    .name = "clear",
    .init = fx_clear_init,
    .render = clear_render,
    .done = fx_nothing_done,
    .params = nullptr,
    .state_size = 0,
    .palette = 0,
    .timing_row = 0,
    .timing_label = nullptr,
    .bitmaps = {{"the bitmap to clear", true, FX_DEPTH_ANY, FX_ANY_SIZE, nullptr, nullptr, nullptr},
                FX_UNUSED,
                FX_UNUSED},
    .summary = "Zeroes bitmap A once, when the record becomes current.",
    .target = "A becomes black (all pixel bytes 0); its palette is left as it is",
    .notes = "It clears when the record before it in its layer ends (or on the first frame), "
             "not at its start time. B and C are not read.",
    .writes = FX_NEEDS_A,
    .covers = FX_NEEDS_A,
    .frame = {FX_FRAME_PURE, 0, 0, 0},
};
