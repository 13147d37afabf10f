// fx_docs.h: the effect reference as text, and the bitmap contract as a
// check, both read from the effects' own entries (platform/fx_entry.h).
//
//   std::string list = fx_list_effects();               // --list-effects
//   std::string text = fx_describe(fx_find("twirl"));   // --describe twirl
//   std::string md = fx_reference_markdown(examples);   // docs/effects.md
//   if (!fx_bitmap_fits(e->bitmaps[0], 128, 128, 8, 0, 0))
//       ... "twirl needs " + fx_bitmap_contract(e->bitmaps[0]) + " in A" ...
#pragma once
#include "platform/fx_entry.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// "a 256 x 256 palette picture", "a direct-colour bitmap 160 wide", ...
std::string fx_bitmap_contract(const FxBitmapUse &u);
// Whether a bitmap of that size and depth (8 or 18) fits; aw, ah: A's size.
bool fx_bitmap_fits(const FxBitmapUse &u, int32_t w, int32_t h, int32_t depth, int32_t aw,
                    int32_t ah);

// A bitmap a record names, as the contract check sees it: none, or its
// size and depth (8 or 18).
struct FxShape {
    bool named;
    int32_t w, h, depth;
};
// The first of A, B and C (0..2) that the effect cannot take with the other
// two as they are, or -1 when it takes all three: exactly when the effect's
// own guard would stop the show. Unnamed bitmaps are the parser's to refuse.
int fx_contract_breach(const FxEntry *e, const FxShape shape[3]);
// Every message the effect can stop the show with, each once, as the effect
// gives it (byte for byte).
std::vector<std::string> fx_messages(const FxEntry *e);

// One line an effect: name, what it does, its bitmaps, its block.
std::string fx_list_effects();
// Everything about one effect: bitmaps, fields, target, notes, messages.
std::string fx_describe(const FxEntry *e);
// The per-effect contract table of docs/timeline.md: sizes, depths and the
// message the effect gives for each bitmap it cannot take.
std::string fx_contract_table();
// docs/effects.md: the list, then each effect described, with its example
// timeline (by effect name) and its picture docs/effects/NAME.png.
std::string fx_reference_markdown(const std::map<std::string, std::string> &examples);
