// fx_registry.cpp: the list of every effect, one line each.
#include "fx_registry.h"

#include "fx3d/plane3d.h"
#include "fx3d/water_random.h"

// QV_EFFECTS expands LIST once per effect to "&fx_name,", so the array follows the list's order,
// and adding a line to the list adds the effect here.
#define LIST(n) &fx_##n,
const FxEntry *const fx_registry[] = {QV_EFFECTS(LIST)};
#undef LIST
const int fx_registry_count = (int)(sizeof(fx_registry) / sizeof(fx_registry[0]));

// Each row gives a show snapshot the bytes to copy and the function that puts them back to their
// start; fx_reset_shared calls these resets in this order.
const FxShared fx_shared[] = {
    {"water and rain random generator", &water_random, sizeof water_random, water_random_reset},
    {"3D plane camera key", &plane3d_last_key, sizeof plane3d_last_key, plane3d_reset},
};
const int fx_shared_count = (int)(sizeof(fx_shared) / sizeof(fx_shared[0]));

void fx_reset_shared() {
    for (const FxShared &s : fx_shared) s.reset();
}

const FxEntry *fx_find(std::string_view name) {
    for (const FxEntry *e : fx_registry)
        if (name == e->name) return e;
    return nullptr;
}

// All three operations must match for an entry to be found from a record's init, render and done;
// null when no entry has exactly those three.
const FxEntry *fx_find_ops(fx_init_fn init, fx_render_fn render, fx_done_fn done) {
    for (const FxEntry *e : fx_registry)
        if (e->init == init && e->render == render && e->done == done) return e;
    return nullptr;
}

int fx_registry_index(const FxEntry *e) {
    for (int i = 0; i < fx_registry_count; i++)
        if (fx_registry[i] == e) return i;
    return -1;
}

const FxField *fx_field(const FxParamType *type, std::string_view name) {
    if (!type) return nullptr;
    for (int i = 0; i < type->count; i++)
        if (name == type->fields[i].name) return &type->fields[i];
    return nullptr;
}
