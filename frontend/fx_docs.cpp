// fx_docs.cpp: the effect reference and the bitmap contract check.
#include "fx_docs.h"

#include "engine/fx_registry.h"

#include <string>
#include <vector>

namespace {

// Column letters for the three bitmap slots: index k of an effect's bitmaps is named LETTER[k] in
// every text below.
const char *const LETTER[3] = {"A", "B", "C"};

// A message as text to read: its bytes are Latin-1 (the 0xB4 accent), which
// becomes UTF-8; the message the effect gives stays as it is.
std::string readable(const std::string &message) {
    // Each byte of 0x80 or above becomes two UTF-8 bytes: 0xB4 gives 0xC0 | (0xB4 >> 6) = 0xC2,
    // then 0x80 | 0x34 = 0xB4, so the text reads as the same Latin-1 character.
    std::string out;
    for (unsigned char c : message) {
        if (c < 0x80) {
            out += (char)c;
        } else {
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string depth_word(uint8_t depths) {
    // Only a single depth bit gets a word; a use that allows both depths, or names none, gets an
    // empty string, and callers then leave the depth out of the sentence.
    if (depths == FX_DEPTH8) return "palette";
    if (depths == FX_DEPTH18) return "direct-colour";
    return "";
}

// `side` ("width" or "height") appears only in the rules relative to A; FX_SIDE_ANY yields an
// empty string, which fx_bitmap_contract treats as "say nothing about this side".
std::string side_text(const FxSide &s, const char *side) {
    std::string n = std::to_string(s.n);
    switch (s.rule) {
    case FX_SIDE_ANY:
        return "";
    case FX_SIDE_EXACT:
        return n;
    case FX_SIDE_AT_MOST:
        return "at most " + n;
    case FX_SIDE_AT_LEAST:
        return "at least " + n;
    case FX_SIDE_LIKE_A:
        return std::string("A's ") + side;
    case FX_SIDE_AT_LEAST_A:
        return std::string("at least A's ") + side;
    case FX_SIDE_AT_MOST_A:
        return std::string("at most A's ") + side;
    case FX_SIDE_BLOCKS:
        return "a multiple of 16 up to " + n;
    }
    return "";
}

// The three rules that compare a side with bitmap A's, and so cannot be judged while A is unknown.
bool relative(const FxSide &s) {
    return s.rule == FX_SIDE_LIKE_A || s.rule == FX_SIDE_AT_LEAST_A || s.rule == FX_SIDE_AT_MOST_A;
}

// With a_unknown set, a relative rule passes whatever v is; a rule outside the switch also passes.
// For FX_SIDE_BLOCKS with n = 64, the values 16, 32, 48 and 64 fit, while 0 and 40 do not.
bool side_fits(const FxSide &s, int32_t v, int32_t a, bool a_unknown = false) {
    if (a_unknown && relative(s)) return true;
    switch (s.rule) {
    case FX_SIDE_ANY:
        return true;
    case FX_SIDE_EXACT:
        return v == s.n;
    case FX_SIDE_AT_MOST:
        return v <= s.n;
    case FX_SIDE_AT_LEAST:
        return v >= s.n;
    case FX_SIDE_LIKE_A:
        return v == a;
    case FX_SIDE_AT_LEAST_A:
        return v >= a;
    case FX_SIDE_AT_MOST_A:
        return v <= a;
    case FX_SIDE_BLOCKS:
        return v % 16 == 0 && v >= 16 && v <= s.n;
    }
    return true;
}

std::string block_text(const FxEntry *e) {
    return e->params ? e->params->name : "no block";
}

// A comma-separated list of the slots the effect uses, with "?" after each one that may be left
// empty, or "none" when no slot has a role.
std::string bitmaps_text(const FxEntry *e) {
    std::string s;
    for (int k = 0; k < 3; k++) {
        if (!e->bitmaps[k].role) continue;
        if (!s.empty()) s += ", ";
        s += std::string(LETTER[k]) + (e->bitmaps[k].needed ? "" : "?");
    }
    return s.empty() ? "none" : s;
}

const char *change_text(FxChange c) {
    switch (c) {
    case FX_CONSTANT:
        return "constant";
    case FX_FROM_START:
        return "at the start, moving to its _end partner";
    case FX_TO_END:
        return "at the end";
    }
    return "";
}

} // namespace

// Every result starts with "a ", which fx_contract_table strips with substr(2). For example, exact
// sides 320 and 240 with only FX_DEPTH8 give "a 320 x 240 palette picture"; "picture" is used only
// when the palette depth alone is allowed.
std::string fx_bitmap_contract(const FxBitmapUse &u) {
    std::string w = side_text(u.width, "width"), h = side_text(u.height, "height");
    std::string depth = depth_word(u.depths);
    std::string noun = u.depths == FX_DEPTH8 ? "picture" : "bitmap";
    std::string s = "a ";
    if (u.width.rule == FX_SIDE_LIKE_A && u.height.rule == FX_SIDE_LIKE_A) {
        s += (depth.empty() ? "" : depth + " ") + noun + " of A's size";
        // When both the size and the depth follow A, the sentence ends here, so the " of A's
        // depth" suffix below is not added twice.
        if (u.depth_rule == FX_DEPTH_LIKE_A) return s + " and depth";
    } else if (u.width.rule == FX_SIDE_EXACT && u.height.rule == FX_SIDE_EXACT) {
        s += w + " x " + h + " " + (depth.empty() ? "" : depth + " ") + noun;
    } else {
        s += (depth.empty() ? "" : depth + " ") + noun;
        if (!w.empty() && !h.empty())
            s += " " + w + " wide and " + h + " high";
        else if (!w.empty())
            s += " " + w + " wide";
        else if (!h.empty())
            s += " " + h + " high";
        // No depth word and no side rule leave just "a bitmap", which is replaced by a sentence
        // that says any size is taken.
        if (depth.empty() && w.empty() && h.empty())
            s = u.depth_rule == FX_DEPTH_FREE ? "a bitmap of any size and depth"
                                              : "a bitmap of any size";
    }
    if (u.depth_rule == FX_DEPTH_LIKE_A) s += " of A's depth";
    if (u.depth_rule == FX_DEPTH_DIRECT_IF_A) s += " (direct-colour when A is)";
    return s;
}

bool fx_bitmap_fits(const FxBitmapUse &u, int32_t w, int32_t h, int32_t depth, int32_t aw,
                    int32_t ah) {
    // Any depth other than 8 is checked as the direct-colour bit; a depths mask of zero allows
    // both.
    uint8_t bit = depth == 8 ? FX_DEPTH8 : FX_DEPTH18;
    if (u.depths && !(u.depths & bit)) return false;
    return side_fits(u.width, w, aw) && side_fits(u.height, h, ah);
}

// Returns the index of the first bitmap, in A, B, C order, that breaks its contract, or -1. Slots
// the effect does not use, and shapes that are not named, are skipped; shape[0] is A itself, so
// A's relative rules compare A with A.
int fx_contract_breach(const FxEntry *e, const FxShape shape[3]) {
    const FxShape &a = shape[0];
    for (int k = 0; k < 3; k++) {
        const FxBitmapUse &u = e->bitmaps[k];
        const FxShape &s = shape[k];
        if (!u.role || !s.named) continue;
        uint8_t bit = s.depth == 8 ? FX_DEPTH8 : FX_DEPTH18;
        if (u.depths && !(u.depths & bit)) return k;
        // Rules against A hold when A is not known.
        if (!side_fits(u.width, s.w, a.w, !a.named) || !side_fits(u.height, s.h, a.h, !a.named))
            return k;
        // The depth rules that refer to A are judged only when A is named; otherwise they pass.
        if (a.named && u.depth_rule == FX_DEPTH_LIKE_A && s.depth != a.depth) return k;
        if (a.named && u.depth_rule == FX_DEPTH_DIRECT_IF_A && a.depth == 18 && s.depth != 18)
            return k;
    }
    return -1;
}

std::vector<std::string> fx_messages(const FxEntry *e) {
    // Collects the size, depth and other messages of all three slots, keeping the first occurrence
    // of each and its order; there are at most nine, so the linear search for duplicates costs
    // little.
    std::vector<std::string> messages;
    for (int k = 0; k < 3; k++) {
        const FxBitmapUse &u = e->bitmaps[k];
        for (const char *m : {u.size_message, u.depth_message, u.other_message}) {
            if (!m) continue;
            bool seen = false;
            for (const std::string &s : messages) seen = seen || s == m;
            if (!seen) messages.push_back(m);
        }
    }
    return messages;
}

std::string fx_list_effects() {
    std::string out;
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry *e = fx_registry[i];
        std::string name = e->name;
        // Pads the name to 11 columns so that the summaries line up. A longer name is cut to 11
        // characters, because resize also shortens.
        name.resize(11, ' ');
        out += name + e->summary + "\n" + std::string(11, ' ') + "bitmaps " + bitmaps_text(e) +
               "; " + block_text(e) + "\n";
    }
    out += "\n`quorvane --describe EFFECT` tells everything about one (? = may be none).\n";
    return out;
}

std::string fx_describe(const FxEntry *e) {
    std::string out = std::string(e->name) + ": " + e->summary + "\n\nBitmaps:\n";
    for (int k = 0; k < 3; k++) {
        const FxBitmapUse &u = e->bitmaps[k];
        if (!u.role) {
            out += std::string("  ") + LETTER[k] + "  not used (write none)\n";
            continue;
        }
        out += std::string("  ") + LETTER[k] + "  " + u.role + "\n     " + fx_bitmap_contract(u) +
               (u.needed ? "" : "; may be none") + "\n";
        if (u.note) out += std::string("     ") + u.note + "\n";
        // Bit k of the palette mask marks slot k as needing a palette.
        if (e->palette & (1u << k))
            out += "     must have a palette: not one of the direct-colour work slots 192 to 199\n";
    }
    out += std::string("\nLeaves in its target: ") + e->target + "\n";
    if (e->params) {
        out += std::string("\nParameters (") + e->params->name +
               "; a record names only those that differ from the default):\n";
        for (int i = 0; i < e->params->count; i++) {
            const FxField &f = e->params->fields[i];
            // Bit i of unread_fields marks field i as ignored by the effect, so only its name is
            // printed.
            if (e->unread_fields & (1u << i)) {
                out += std::string("  ") + f.name + " = not read; may be left out\n";
                continue;
            }
            out += std::string("  ") + f.name + " = " + f.meaning + "\n     " + f.unit + ", " +
                   f.range + "; " + change_text(f.change);
            // The range is printed only for integer fields whose bounds are narrower than the full
            // int32 range; unbounded integers just say "whole number".
            if (!f.is_float && !(f.min == INT32_MIN && f.max == INT32_MAX))
                out += "; whole number " + std::to_string(f.min) + " to " + std::to_string(f.max);
            else if (!f.is_float)
                out += "; whole number";
            out += std::string("; default ") + f.def + "\n";
        }
        // An effect whose handle is its block reads the block every frame; the
        // others copy it into their state when the record becomes current.
        out += e->init == fx_params_init
                   ? "  Any field may follow a track (field=~TRACK): read every frame, it "
                     "follows the track frame by frame.\n"
                   : "  Any field may follow a track (field=~TRACK): read when the record becomes "
                     "current, it takes the track's value at that frame for the whole record.\n";
    } else {
        out += "\nParameters: none\n";
    }
    if (e->notes) out += std::string("\nNotes: ") + e->notes + "\n";
    const std::vector<std::string> messages = fx_messages(e);
    if (!messages.empty()) {
        out += "\nStops the show, if given a bitmap it cannot take, with:\n";
        for (const std::string &m : messages) out += "  \"" + readable(m) + "\"\n";
    }
    return out;
}

// One Markdown row for each registry entry: the three slot contracts, then the effect's messages
// quoted and comma-joined, with "-" for an unused slot or when there are no messages.
std::string fx_contract_table() {
    std::string out = "| Effect | A | B | C | Messages for a bitmap it cannot take |\n"
                      "|---|---|---|---|---|\n";
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry *e = fx_registry[i];
        out += std::string("| `") + e->name + "` |";
        for (int k = 0; k < 3; k++) {
            const FxBitmapUse &u = e->bitmaps[k];
            out += " " +
                   (u.role ? fx_bitmap_contract(u).substr(2) + (u.needed ? "" : " or none")
                           : std::string("-")) +
                   " |";
        }
        std::vector<std::string> messages;
        for (const std::string &m : fx_messages(e)) messages.push_back("\"" + readable(m) + "\"");
        std::string joined;
        for (const std::string &m : messages) joined += (joined.empty() ? "" : ", ") + m;
        out += " " + (joined.empty() ? std::string("-") : joined) + " |\n";
    }
    return out;
}

std::string fx_reference_markdown(const std::map<std::string, std::string> &examples) {
    std::string out = "# Effect reference\n\n"
                      "Generated from the effects' own descriptions by `scripts/effects_docs.sh`; "
                      "`quorvane --list-effects` and `quorvane --describe EFFECT` print the same. "
                      "The timeline format is in [timeline.md](timeline.md). Each picture is the "
                      "program's own rendering of the example timeline under it.\n\n"
                      "```\n" +
                      fx_list_effects() + "```\n";
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry *e = fx_registry[i];
        out += std::string("\n## ") + e->name + "\n\n```\n" + fx_describe(e) + "```\n";
        // Examples are looked up by effect name; an effect without an example gets its description
        // but no picture or example timeline.
        auto ex = examples.find(e->name);
        if (ex != examples.end())
            out += std::string("\n![") + e->name + "](effects/" + e->name + ".png)\n\n```\n" +
                   ex->second + "```\n";
    }
    return out;
}
