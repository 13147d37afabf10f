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
    return (void *)1;
}
void fx_clear_render(void *, Bitmap *, Bitmap *, Bitmap *, int32_t, int32_t) {}
void fx_clear_done(void *) {}
