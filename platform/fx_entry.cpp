// fx_entry.cpp: the operations shared by effects that keep no state, and
// parameter blocks filled from text and from their defaults.
#include "fx_entry.h"

#include "q_text.h"

#include <cstring>

void *fx_no_state_init(void *, Bitmap *, Bitmap *, int32_t) {
    return FX_NO_STATE;
}

void *fx_params_init(void *params, Bitmap *, Bitmap *, int32_t) {
    return params;
}

void fx_nothing_done(void *) {}

bool fx_set_field(const FxField &f, std::string_view text, void *block) {
    char *dst = (char *)block + f.offset;
    if (f.is_float) {
        float v;
        if (!q_parse_decimal(text, v)) return false;
        memcpy(dst, &v, 4);
        return true;
    }
    int64_t v;
    if (!q_parse_whole(text, f.min, f.max, v)) return false;
    int32_t i32 = (int32_t)v;
    memcpy(dst, &i32, 4);
    return true;
}

void fx_default_block(const FxParamType *type, void *block) {
    memset(block, 0, type->size);
    for (int i = 0; i < type->count; i++) fx_set_field(type->fields[i], type->fields[i].def, block);
}
