// fx_entry.cpp: the operations shared by effects that keep no state.
#include "fx_entry.h"

void *fx_no_state_init(void *, Bitmap *, Bitmap *, int32_t) {
    return FX_NO_STATE;
}

void *fx_params_init(void *params, Bitmap *, Bitmap *, int32_t) {
    return params;
}

void fx_nothing_done(void *) {}
