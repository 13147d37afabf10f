// fx_entry.h: what an effect is: its three operations, its parameter block,
// the bitmaps it takes, its state and its description. Each effect's file
// defines its entry next to its code; engine/fx_registry.cpp lists the entries.
//
// Writing an effect with a parameter block, in one file:
//
//   struct GlowParams { float level_start, level_end; };
//   static const FxField glow_fields[] = {
//       FX_FLOAT(GlowParams, level_start, 0, "brightness at the start", "0..1 level", "0..1",
//                FX_FROM_START),
//       FX_FLOAT(GlowParams, level_end, 1, "brightness at the end", "0..1 level", "0..1",
//                FX_TO_END),
//   };
//
// The number after the field's name is its default, the value a timeline
// record that does not name the field gets: together the defaults show
// something sensible (a copy copies the whole picture, a fade fades in).
//   static const FxParamType glow_type = FX_PARAM_TYPE(GlowParams, glow_fields);
//   const FxEntry fx_glow = {.name = "glow", .init = ..., .render = ..., .done = ...,
//                            .params = &glow_type, .bitmaps = {...}, .summary = "..."};
//
// and one line X(glow) in engine/fx_registry.cpp.
//
// The operations, called by the scheduler:
//   void *init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
//       -> handle; null means "not initialised", init is called again next frame
//   void render(void *handle, Bitmap *a, Bitmap *b, Bitmap *c,
//               int32_t elapsed_us, int32_t duration_us);
//   void done(void *handle);   // only ever given a handle init returned
//
// State and copies. A record's state between frames lives behind its handle:
//   - state_size > 0: the handle points at one flat, pointer-free block of
//     state_size bytes that init allocates (m_alloc) and done frees
//     (m_free). A snapshot of the record is a memcpy of those bytes, and a
//     restore is a memcpy back into the same or into a fresh block.
//   - state_size == 0: the handle carries no state that changes (the token
//     FX_NO_STATE, or the record's own parameter block, which the effect only
//     reads); keeping the handle value is the whole snapshot.
// State that effects deliberately share (the random generator of the water
// and the rain, the rain's drop positions) lives in the named modules listed
// by fx_reset_shared (engine/fx_registry.h), each as one plain struct that can
// be copied as a whole. Tables computed from constants are file-level
// statics and never change once built.
#pragma once
#include "platform/m_mem.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using fx_init_fn = void *(*)(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
using fx_render_fn = void (*)(void *handle, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,
                              int32_t duration_us);
using fx_done_fn = void (*)(void *handle);

// The handle of an initialised record that keeps no state. Never dereferenced.
#define FX_NO_STATE ((void *)1)

// Shared operations of effects that keep no state of their own.
void *fx_no_state_init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
void *fx_params_init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);
void fx_nothing_done(void *handle);

// Declarations of an effect's three operations, for effects whose
// operations other modules (tests, benchmarks) call directly.
#define QV_FX_DECL(name)                                                                           \
    void *fx_##name##_init(void *params, Bitmap *a, Bitmap *b, int32_t duration_us);               \
    void fx_##name##_render(void *handle, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,     \
                            int32_t duration_us);                                                  \
    void fx_##name##_done(void *handle);
#define QV_FX_RENDER_DECL(name)                                                                    \
    void fx_##name##_render(void *handle, Bitmap *a, Bitmap *b, Bitmap *c, int32_t elapsed_us,     \
                            int32_t duration_us);

// How a field acts over the record.
enum FxChange : uint8_t {
    FX_CONSTANT,   // the same in every frame
    FX_FROM_START, // value at the start; moves linearly to its _end partner
    FX_TO_END,     // value at the end of the record
};

struct FxField {
    const char *name;
    uint16_t offset;  // bytes from the start of the block
    bool is_float;    // single-precision float, otherwise int32
    int32_t min, max; // accepted range of an int field
    const char *meaning;
    const char *unit;  // "pixels", "degrees", "1/4096 turns", "0..1 level", ...
    const char *range; // the range that makes sense, in words
    FxChange change;
    const char *def; // the default, as a timeline writes it ("1", "-0.5", "16383")
};

// The largest parameter block; timeline files keep blocks in slots of this size.
constexpr size_t FX_MAX_PARAM_BYTES = 256;

struct FxParamType {
    const char *name; // the C++ struct, e.g. "CopyParams"
    size_t size;
    const FxField *fields; // in memory order
    int count;
};

// clang-format off
#define FX_FLOAT(S, f, def, meaning, unit, range, change)                                          \
    FxField{#f, (uint16_t)offsetof(S, f), true, 0, 0, meaning, unit, range, change, #def}
#define FX_INT(S, f, lo, hi, def, meaning, unit, range, change)                                    \
    FxField{#f, (uint16_t)offsetof(S, f), false, lo, hi, meaning, unit, range, change, #def}
// Every field of a block is 32 bits and named: the field table covers the struct.
#define FX_PARAM_TYPE(S, fields)                                                                   \
    FxParamType{#S, sizeof(S), fields, (int)(sizeof(fields) / sizeof(fields[0]))};                 \
    static_assert(sizeof(fields) / sizeof(FxField) * 4 == sizeof(S), #S " has unnamed fields");    \
    static_assert(sizeof(S) <= FX_MAX_PARAM_BYTES, #S " is larger than a block may be")
// clang-format on

// Depths a bitmap may have (bits); 0 for a bitmap the effect does not read.
enum : uint8_t { FX_DEPTH8 = 1, FX_DEPTH18 = 2, FX_DEPTH_ANY = FX_DEPTH8 | FX_DEPTH18 };

// A rule for one side (width or height) of a bitmap.
enum FxSideRule : uint8_t {
    FX_SIDE_ANY,
    FX_SIDE_EXACT,      // == n
    FX_SIDE_AT_MOST,    // <= n
    FX_SIDE_AT_LEAST,   // >= n
    FX_SIDE_LIKE_A,     // == the same side of A
    FX_SIDE_AT_LEAST_A, // >= the same side of A
    FX_SIDE_AT_MOST_A,  // <= the same side of A
    FX_SIDE_BLOCKS,     // a multiple of 16, at most n
};

struct FxSide {
    FxSideRule rule;
    int32_t n;
};

// How the depth of B or C must follow A's.
enum FxDepthRule : uint8_t {
    FX_DEPTH_FREE,
    FX_DEPTH_LIKE_A,      // the same depth as A
    FX_DEPTH_DIRECT_IF_A, // direct colour when A is (nothing turns direct colour into a palette)
};

// What an effect needs of bitmap A, B or C.
struct FxBitmapUse {
    const char *role; // what the bitmap is for; null: the effect does not use it
    bool needed;      // the record must name a slot (not none)
    uint8_t depths;   // FX_DEPTH* bits the effect takes
    FxSide width, height;
    const char *note; // a further condition in words, or null
    // The fatal messages the effect gives when the bitmap does not fit (null:
    // none). The effects' fatal messages are a fixed contract: they stay
    // exactly as written, misspellings and the 0xB4 byte included.
    const char *size_message;
    const char *depth_message;
    FxDepthRule depth_rule = FX_DEPTH_FREE;
    // A further message the effect gives for this bitmap (rows against
    // another bitmap's, ...), or null.
    const char *other_message = nullptr;
};

// clang-format off
#define FX_ANY_SIZE FxSide{FX_SIDE_ANY, 0}, FxSide{FX_SIDE_ANY, 0}
#define FX_SIZE(w, h) FxSide{FX_SIDE_EXACT, w}, FxSide{FX_SIDE_EXACT, h}
#define FX_UNUSED FxBitmapUse{nullptr, false, 0, FX_ANY_SIZE, nullptr, nullptr, nullptr}
// clang-format on

// What one frame's render reads and changes, so that a replay nobody sees
// (frontend/seek.cpp) can leave out the frames whose output is overwritten
// before anything reads it. A bit names the pixels or the palette of A, B or C.
enum : uint8_t {
    FX_A_PIXELS = 1,
    FX_A_PALETTE = 2,
    FX_B_PIXELS = 4,
    FX_B_PALETTE = 8,
    FX_C_PIXELS = 16,
    FX_C_PALETTE = 32,
    FX_ALL_PARTS = 63,
};

enum FxFrameKind : uint8_t {
    // Not described: a replay runs every frame and takes init and render to
    // read and change everything they are given.
    FX_FRAME_UNKNOWN,
    // Render changes the state behind its handle, shared state or a bitmap it
    // also reads (the water map): a replay runs every frame.
    FX_FRAME_STATEFUL,
    // Render depends on its inputs and the time only: a frame whose changes
    // nothing reads may be left out.
    FX_FRAME_PURE,
};

// How much of a bitmap's pixels a render named in `whole` overwrites.
enum FxCover : uint8_t {
    FX_COVERS_ALL,    // every pixel byte
    FX_COVERS_A_AREA, // the first width x height pixels of A: all when C has as many
    FX_COVERS_FRAME,  // the first 160 x 128 pixels: all when C is 160 x 128
    FX_COVERS_BLOCKS, // whole 8 x 8 blocks: all when both sides are multiples of 8
};

struct FxFrameUse {
    FxFrameKind kind = FX_FRAME_UNKNOWN;
    uint8_t reads = 0;  // parts render reads
    uint8_t writes = 0; // parts render may change
    // Parts of `writes` it overwrites whole: pixels as `cover` says, a
    // palette whenever the bitmap has one (direct-colour bitmaps have none).
    uint8_t whole = 0;
    FxCover cover = FX_COVERS_ALL;
    uint8_t init_reads = 0; // parts init reads (it may change any, it always runs)
};

// Bits of FxEntry::palette.
enum : unsigned { FX_NEEDS_A = 1, FX_NEEDS_B = 2, FX_NEEDS_C = 4 };

struct FxEntry {
    const char *name; // the name timeline files use
    fx_init_fn init;
    fx_render_fn render;
    fx_done_fn done;
    const FxParamType *params; // null: the effect takes no block (params must be null)
    size_t state_size;         // see "State and copies" above
    // FX_NEEDS_* bits of bitmaps that must have a palette (not the
    // direct-colour work slots), because the effect reads it unchecked.
    unsigned palette;
    // Row of the timing report (1..6) and its label; 0 and null: not timed.
    int timing_row;
    const char *timing_label;
    FxBitmapUse bitmaps[3]; // A, B, C
    const char *summary;    // one line: what the effect does
    const char *target;     // what it leaves in its target: clears it, draws over it, ...
    const char *notes;      // notable behaviour, or null
    // Bits (1 << field index) of block fields the effect does not read.
    uint32_t unread_fields = 0;
    // What a record does to its bitmaps (FX_NEEDS_* bits), for the checks
    // that find records that cannot show anything. A bitmap with a role that
    // the effect does not cover is read.
    // Bitmaps whose pixels or palette it changes for others to read (not a
    // map it works in place as its own state).
    uint8_t writes = FX_NEEDS_C;
    uint8_t covers = 0; // bitmaps of which it overwrites every pixel without reading them first
                        // (C's sides no larger than its contract asks of A's)
    uint8_t gives_palette = 0;  // depth-8 bitmaps it gives a palette (A's)
    uint8_t loaded_palette = 0; // bitmaps whose loaded palette it reads (a work slot has none)
    FxFrameUse frame = {};
};

// Writes `text` (a decimal for a float field, a whole number within the
// field's range for an int field) into field f of the block; false, leaving
// the block alone, if it is not such a value.
bool fx_set_field(const FxField &f, std::string_view text, void *block);
// Sets every field of the block to its default.
void fx_default_block(const FxParamType *type, void *block);

// FX_NEEDS_* bits of the bitmaps a record must name.
inline unsigned fx_needs(const FxEntry *e) {
    unsigned bits = 0;
    for (int k = 0; k < 3; k++)
        if (e->bitmaps[k].needed) bits |= 1u << k;
    return bits;
}
