// fx_registry.cpp: the table of every effect and its parameter block layout.
#include "fx_registry.h"

#include "params.h"
#include "fx3d/fx3d.h"
#include "mix/mix.h"
#include "warp/warp.h"

#include <cstring>

// clang-format off
#define FLT(S, f) {#f, (uint16_t)offsetof(S, f), true, 0, 0}
// Each row holds the field name as text, its byte offset in the struct, the float flag, and for
// ints the accepted range; FLT rows carry 0, 0 there.
#define INT(S, f, lo, hi) {#f, (uint16_t)offsetof(S, f), false, lo, hi}
// Gives the type name as text, the struct size, the field array and its count, taken from the
// array's size.
#define TYPE(S, fields) {#S, sizeof(S), fields, (int)(sizeof(fields) / sizeof(fields[0]))}

// Rows follow each struct's member order; the asserts below check only that the rows cover the
// size, not their order.
static const FxField bgzoom_fields[] = {
    FLT(BgZoomParams, zoom_a_start), FLT(BgZoomParams, zoom_a_end),
    FLT(BgZoomParams, zoom_b_start), FLT(BgZoomParams, zoom_b_end),
    FLT(BgZoomParams, wobble),
    FLT(BgZoomParams, bright_start), FLT(BgZoomParams, bright_end),
};
static const FxField rotozoom_fields[] = {
    FLT(RotozoomParams, zoom_mid),     FLT(RotozoomParams, zoom_swing),
    FLT(RotozoomParams, zoom_cycles),  FLT(RotozoomParams, angle_mid),
    FLT(RotozoomParams, angle_swing),  FLT(RotozoomParams, angle_cycles),
};
static const FxField zoom_fields[] = {FLT(ZoomParams, zoom_start), FLT(ZoomParams, zoom_end)};
static const FxField fademask_fields[] = {
    FLT(FadeMaskParams, rate_left_start),  FLT(FadeMaskParams, rate_left_end),
    FLT(FadeMaskParams, rate_right_start), FLT(FadeMaskParams, rate_right_end),
};
static const FxField paladjust_fields[] = {
    FLT(PalAdjustParams, level_start), FLT(PalAdjustParams, level_end),
};
// Eight int corners take the whole int32 range, then come ten floats: 18 fields, 72 bytes.
static const FxField copy_fields[] = {
    INT(CopyParams, src_x0, INT32_MIN, INT32_MAX), INT(CopyParams, src_y0, INT32_MIN, INT32_MAX),
    INT(CopyParams, src_x1, INT32_MIN, INT32_MAX), INT(CopyParams, src_y1, INT32_MIN, INT32_MAX),
    INT(CopyParams, dst_x0, INT32_MIN, INT32_MAX), INT(CopyParams, dst_y0, INT32_MIN, INT32_MAX),
    INT(CopyParams, dst_x1, INT32_MIN, INT32_MAX), INT(CopyParams, dst_y1, INT32_MIN, INT32_MAX),
    FLT(CopyParams, src_move_x), FLT(CopyParams, src_move_y),
    FLT(CopyParams, dst_move_x), FLT(CopyParams, dst_move_y),
    FLT(CopyParams, mix_base),   FLT(CopyParams, mix_slope),
    FLT(CopyParams, wave1_amp),  FLT(CopyParams, wave1_freq),
    FLT(CopyParams, wave2_amp),  FLT(CopyParams, wave2_freq),
};
static const FxField plane3d_fields[] = {
    FLT(Plane3dParams, pos_x),   FLT(Plane3dParams, pos_y),   FLT(Plane3dParams, pos_z),
    FLT(Plane3dParams, angle_x), FLT(Plane3dParams, angle_y), FLT(Plane3dParams, angle_z),
};
// The particle table holds 4096 particles.
static const FxField swarm_fields[] = {
    FLT(SwarmParams, amp_x),  FLT(SwarmParams, amp_y),   FLT(SwarmParams, freq_x),
    FLT(SwarmParams, freq_y), FLT(SwarmParams, damping), FLT(SwarmParams, falloff),
    INT(SwarmParams, count, 0, 4096),
};
// clang-format on

static const FxParamType bgzoom_type = TYPE(BgZoomParams, bgzoom_fields);
// copy_type serves four effects and fademask_type two, so records of those effects can share one
// block.
static const FxParamType rotozoom_type = TYPE(RotozoomParams, rotozoom_fields);
static const FxParamType zoom_type = TYPE(ZoomParams, zoom_fields);
static const FxParamType fademask_type = TYPE(FadeMaskParams, fademask_fields);
static const FxParamType paladjust_type = TYPE(PalAdjustParams, paladjust_fields);
static const FxParamType copy_type = TYPE(CopyParams, copy_fields);
static const FxParamType plane3d_type = TYPE(Plane3dParams, plane3d_fields);
static const FxParamType swarm_type = TYPE(SwarmParams, swarm_fields);

// Each block is a plain run of 32-bit fields, all of them named above.
static_assert(sizeof(bgzoom_fields) / sizeof(FxField) * 4 == sizeof(BgZoomParams));
// For example, two zoom fields times 4 bytes must equal sizeof(ZoomParams), 8. Adding a member
// without a row, or a member that is not 32 bits, stops the build.
static_assert(sizeof(rotozoom_fields) / sizeof(FxField) * 4 == sizeof(RotozoomParams));
static_assert(sizeof(zoom_fields) / sizeof(FxField) * 4 == sizeof(ZoomParams));
static_assert(sizeof(fademask_fields) / sizeof(FxField) * 4 == sizeof(FadeMaskParams));
static_assert(sizeof(paladjust_fields) / sizeof(FxField) * 4 == sizeof(PalAdjustParams));
static_assert(sizeof(copy_fields) / sizeof(FxField) * 4 == sizeof(CopyParams));
static_assert(sizeof(plane3d_fields) / sizeof(FxField) * 4 == sizeof(Plane3dParams));
static_assert(sizeof(swarm_fields) / sizeof(FxField) * 4 == sizeof(SwarmParams));

// Pastes an effect's name into its fx_<name>_init, _render and _done, in the order FxEntry stores
// them.
#define OPS(n) fx_##n##_init, fx_##n##_render, fx_##n##_done
// The palette bits: the crossfade scroller reads B's palette without
// checking B's depth, the 3D plane and rain change A's palette in init.
// Library effects without init and done of their own: a non-null token and
// an empty done; the shade mask takes its block as its handle.
#define TOKEN(n) fx_token_init, fx_##n##_render, fx_nop_done

// Short names for the needs and palette bits, 1, 2 and 4, used only in the table.
constexpr unsigned A = FX_NEEDS_A, B = FX_NEEDS_B, C = FX_NEEDS_C;

// One row per effect: name, operations, block type or null, bitmaps needed, and bitmaps whose
// palette is read. xscroll needs A | B | C = 7 and B's palette, 2; plane3d and rain need A's
// palette. Names differ from row to row, and so do the operation triples, since the token rows
// differ in render and shademask in init.
const FxEntry fx_registry[] = {
    {"bgzoom", OPS(bgzoom), &bgzoom_type, A | B | C, 0},
    {"rotozoom", OPS(rotozoom), &rotozoom_type, A | C, 0},
    {"twirl", OPS(twirl), nullptr, A | C, 0},
    {"wave", OPS(wave), nullptr, A | C, 0},
    {"ripple", OPS(ripple), nullptr, A | C, 0},
    {"addclamp", OPS(addclamp), nullptr, A | B | C, 0},
    {"subwrap", OPS(subwrap), nullptr, A | B | C, 0},
    {"blur", OPS(blur), nullptr, A | C, 0},
    {"fademask", OPS(fademask), &fademask_type, A | B | C, 0},
    {"paladjust", OPS(paladjust), &paladjust_type, A, 0},
    {"xscroll", OPS(xscroll), &copy_type, A | B | C, B},
    {"copyadd", OPS(copyadd), &copy_type, A | C, 0},
    {"copycon", OPS(copycon), &copy_type, A | C, 0},
    {"copytrans", OPS(copytrans), &copy_type, A | C, 0},
    {"clear", OPS(clear), nullptr, A, 0},
    {"plane3d", OPS(plane3d), &plane3d_type, A | C, A},
    {"swarm", OPS(swarm), &swarm_type, C, 0},
    {"xfade", TOKEN(xfade), nullptr, A | B | C, 0},
    {"zoom", OPS(zoom), &zoom_type, A | C, 0},
    {"dummy", TOKEN(dummy), nullptr, A | C, 0},
    {"addwrap", TOKEN(addwrap), nullptr, A | B | C, 0},
    {"subclamp", TOKEN(subclamp), nullptr, A | B | C, 0},
    {"mix25", TOKEN(mix25), nullptr, A | B | C, 0},
    {"mix50", TOKEN(mix50), nullptr, A | B | C, 0},
    {"shademask", fx_params_init, fx_shademask_render, fx_nop_done, &fademask_type, C, 0},
    {"edgedet", TOKEN(edgedet), nullptr, A | C, 0},
    {"stripeblur", TOKEN(stripeblur), nullptr, A | C, 0},
    {"rain", OPS(rain), nullptr, A | C, A},
};
// Counted from the array, so rows can be added without changing it.
const int fx_registry_count = (int)(sizeof(fx_registry) / sizeof(fx_registry[0]));

// Linear scan by exact name; null for an unknown name.
const FxEntry *fx_find(std::string_view name) {
    for (int i = 0; i < fx_registry_count; i++)
        if (name == fx_registry[i].name) return &fx_registry[i];
    return nullptr;
}

// All three pointers must match: a stage built from this table's operations gets its row back, and
// one built from other functions gets null.
const FxEntry *fx_find_ops(fx_init_fn init, fx_render_fn render, fx_done_fn done) {
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry &e = fx_registry[i];
        if (e.init == init && e.render == render && e.done == done) return &e;
    }
    return nullptr;
}

// Null for an effect without a block or for an unknown field name; the match is exact.
const FxField *fx_field(const FxParamType *type, std::string_view name) {
    if (!type) return nullptr;
    for (int i = 0; i < type->count; i++)
        if (name == type->fields[i].name) return &type->fields[i];
    return nullptr;
}
