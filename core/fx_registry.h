// fx_registry.h: every effect of the library by name, with its operations,
// the bitmaps it needs and the layout of its parameter block.
//
//   const FxEntry *e = fx_find("bgzoom");          // null for an unknown name
//   const FxField *f = fx_field(e->params, "wobble");
//   memcpy((char *)block + f->offset, &value, 4);  // every field is 32 bits
//   const FxEntry *same = fx_find_ops(stage.init, stage.render, stage.done);
//
// Timeline files use these names and field names; records of effects that
// share a block layout (the copy family, fade mask and shade mask) may share
// one block.
#pragma once
#include "stage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

struct FxField {
    const char *name;
    uint16_t offset;  // bytes from the start of the block
    bool is_float;    // single-precision float, otherwise int32
    int32_t min, max; // accepted range of an int field
};

struct FxParamType {
    const char *name; // the C++ struct, e.g. "CopyParams"
    size_t size;
    const FxField *fields; // in memory order
    int count;
};

// Bitmaps a record must name (slot not none), because the effect reads them.
enum : unsigned { FX_NEEDS_A = 1, FX_NEEDS_B = 2, FX_NEEDS_C = 4 };

struct FxEntry {
    const char *name;
    fx_init_fn init;
    fx_render_fn render;
    fx_done_fn done;
    const FxParamType *params; // null: the effect takes no block (params must be null)
    unsigned needs;            // FX_NEEDS_* bits
    // FX_NEEDS_* bits of bitmaps that must have a palette (not the
    // direct-colour work slots), because the effect reads it unchecked.
    unsigned palette;
};

extern const FxEntry fx_registry[];
extern const int fx_registry_count;

const FxEntry *fx_find(std::string_view name);
// The entry whose three operations these are, or null.
const FxEntry *fx_find_ops(fx_init_fn init, fx_render_fn render, fx_done_fn done);
const FxField *fx_field(const FxParamType *type, std::string_view name);
