// tl_print.cpp: layers written back in the timeline language.
#include "tl_print.h"

#include "engine/fx_registry.h"
#include "engine/timeline.h"
#include "platform/m_slots.h"
#include "platform/q_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The fields of `block` whose bits are in `fields`; a driven field as ~TRACK.
static bool print_block(const FxParamType *type, const void *block, uint64_t fields,
                        std::string &out, std::string &error, const TrackSet *tracks) {
    // Bit i of `fields` selects field i of the type. A field driven by a track is written as
    // ~TRACK whatever its stored value. Otherwise floats must be finite and whole numbers must lie
    // within the field's min..max. On failure `error` is set and false is returned, with `out`
    // already partly appended.
    for (int i = 0; i < type->count; i++) {
        if (!(fields >> i & 1)) continue;
        const FxField &f = type->fields[i];
        out += ' ';
        out += f.name;
        out += '=';
        // Each field is read as 4 bytes through memcpy at its offset, so the block needs no
        // particular alignment or type.
        const char *p = (const char *)block + f.offset;
        std::string track = tl_track_driving(tracks, block, f);
        if (!track.empty()) {
            out += "~" + track;
        } else if (f.is_float) {
            float v;
            memcpy(&v, p, 4);
            if (!std::isfinite(v)) {
                error = std::string("parameter ") + f.name + " is not a finite number";
                return false;
            }
            out += q_format_decimal(v);
        } else {
            int32_t v;
            memcpy(&v, p, 4);
            if (v < f.min || v > f.max) {
                error = std::string("parameter ") + f.name + " is out of its range";
                return false;
            }
            out += std::to_string(v);
        }
    }
    return true;
}

// -1 is written as the word "none"; any other slot is written as its number.
static std::string slot_text(int32_t n) {
    return n == -1 ? "none" : std::to_string(n);
}

// Works in three passes. The first checks every record and gathers parameter blocks in order of
// first use, with a use count each. The second gives names to blocks. The third writes the header
// lines, then the named params blocks, then each layer's records. It returns false on the first
// record or block it cannot express.
bool tl_print(const Stage *const *layers, int count, int32_t length_us,
              const std::vector<TlPicture> &pictures,
              const std::map<const void *, std::string> &names, std::string &out,
              std::string &error, const TlTimeline *src, bool full) {
    // What a block of a parsed file was written as; null: write every field.
    auto info_of = [&](const void *b) -> const TlBlockInfo * {
        // Only a pointer inside `src->blocks` maps to its TlBlockInfo, by its index. Built-in
        // blocks, or any other pointer, give null, and so do `full` and a missing `src`.
        if (full || !src || src->blocks.empty()) return nullptr;
        const TlBlock *first = src->blocks.data();
        if (b < (const void *)first || b >= (const void *)(first + src->blocks.size()))
            return nullptr;
        return &src->block_info[(size_t)((const TlBlock *)b - first)];
    };
    auto fields_of = [&](const void *b) {
        const TlBlockInfo *i = info_of(b);
        // Null info means all 64 bits are set, so print_block writes every field of the type.
        return i ? i->written : ~uint64_t(0);
    };
    struct Use {
        const FxEntry *effect; // of the first record that uses the block
        int records;
        std::string name;
    };
    std::map<const void *, Use, std::less<>> uses;
    std::vector<const void *> order; // blocks by first use
    for (int l = 0; l < count; l++) {
        for (const Stage *s = layers[l]; s->init_us != -1; s++) {
            std::string where =
                "layer " + std::to_string(l) + " record " + std::to_string(s - layers[l]) + ": ";
            const FxEntry *fx = fx_find_ops(s->init, s->render, s->done);
            if (!fx) {
                error = where + "its operations are those of no known effect";
                return false;
            }
            // A record can be written only if init_us is 0 and its span is non-empty and starts at
            // or after 0; e.g. start 2000000, end 2000000 is refused.
            if (s->init_us != 0 || s->start_us < 0 || s->end_us <= s->start_us) {
                error = where + "its times cannot be written";
                return false;
            }
            for (int32_t n : {s->slot_a, s->slot_b, s->slot_c})
                if (n < -1 || n >= SLOT_COUNT) {
                    error = where + "slot " + std::to_string(n) + " does not exist";
                    return false;
                }
            // An effect with a parameter layout needs a block, and one without a layout must have
            // none.
            if (!fx->params != !s->params) {
                error = where + fx->name + (fx->params ? " needs" : " takes no") + " parameters";
                return false;
            }
            if (!s->params) continue;
            auto [it, fresh] = uses.try_emplace(s->params, Use{fx, 0, ""});
            if (fresh) order.push_back(s->params);
            // One block reached from two effects is accepted only if both share the same parameter
            // layout.
            if (it->second.effect->params != fx->params) {
                error = where + "its block is shared with an effect of another block layout";
                return false;
            }
            it->second.records++;
            // The named block a record's own block was copied from is written too.
            const TlBlockInfo *info = info_of(s->params);
            // The base block is added with a use count of 0, so it appears in `order` and
            // `per_effect`. It is written as a params line only if it gets a name.
            if (info && info->base >= 0) {
                const void *base = &src->blocks[(size_t)info->base];
                if (uses.try_emplace(base, Use{fx, 0, ""}).second) order.push_back(base);
            }
        }
    }
    // Blocks keep the names they have; other shared blocks are called after
    // the effect and their number among its blocks in order of first use.
    // Effects in registry order (not by address, which differs from build to build).
    auto registry_order = [](const FxEntry *a, const FxEntry *b) {
        // Registry index orders the map, so generated numbers and the order of params lines stay
        // the same from run to run.
        return fx_registry_index(a) < fx_registry_index(b);
    };
    std::map<const FxEntry *, std::vector<const void *>, decltype(registry_order)> per_effect(
        registry_order);
    for (const void *b : order) per_effect[uses[b].effect].push_back(b);
    std::vector<std::string> taken;
    for (const void *b : order) {
        auto n = names.find(b);
        // Given names are taken first, so generated names below steer clear of them.
        if (n != names.end() && !n->second.empty()) taken.push_back(uses[b].name = n->second);
    }
    for (auto &[fx, blocks] : per_effect) {
        for (size_t k = 0; k < blocks.size(); k++) {
            Use &u = uses[blocks[k]];
            // Blocks already named keep their names, and a block used by one record stays inline.
            if (!u.name.empty() || u.records < 2) continue;
            // k counts every block of the effect, named or single-use, so a shared block third in
            // first-use order of effect wave becomes wave3; if that is taken, underscores are
            // added (wave3_).
            u.name = std::string(fx->name) + std::to_string(k + 1);
            while (std::find(taken.begin(), taken.end(), u.name) != taken.end()) u.name += "_";
            taken.push_back(u.name);
        }
    }

    out = "# Quorvane timeline (format: docs/timeline.md)\n";
    // Times as the user wrote them (bars and beats stay bars and beats).
    bool as_written = src && src->length_us == length_us && (int)src->times.size() == count;
    // The tempo line is written only for a nonzero bpm_micro, and only when times are kept as
    // written.
    if (as_written && src->tempo.bpm_micro) out += "tempo " + src->tempo.text + "\n";
    out += "length " + (as_written ? src->length_text : q_format_seconds(length_us)) + "\n";
    if (src && src->music.line) out += "music " + src->music.file + "\n";
    if (src && src->fade.line) out += "fade " + src->fade.text + "\n";
    const TrackSet *tracks = src ? &src->track_set : nullptr;
    if (src && !src->tracks.empty()) out += "\n";
    for (size_t i = 0; src && i < src->tracks.size(); i++)
        out += "track " + src->tracks[i].name + " " + src->tracks[i].text + "\n";
    if (src && src->frame.line) out += "frame " + src->frame.file + "\n";
    if (!pictures.empty()) out += "\n";
    // Text lines still get a blank line before them when there are no picture lines.
    if (pictures.empty() && src && !src->texts.empty()) out += "\n";
    for (const TlPicture &p : pictures)
        out +=
            "picture " + std::to_string(p.slot) + " " + p.file + (p.dither ? " dither" : "") + "\n";
    for (size_t i = 0; src && i < src->texts.size(); i++)
        out += tl_text_print(src->texts[i]) + "\n";
    // Named blocks in registry order of their effects, then in order of first use.
    bool first = true;
    for (auto &[fx, blocks] : per_effect) {
        for (const void *b : blocks) {
            const Use &u = uses[b];
            if (u.name.empty()) continue;
            if (first) out += "\n";
            first = false;
            out += "params " + u.name + " " + fx->name;
            // For a parsed block only the fields the file wrote are printed, unless `full`.
            if (!print_block(fx->params, b, fields_of(b), out, error, tracks)) return false;
            out += "\n";
        }
    }
    for (int l = 0; l < count; l++) {
        out += "\n# layer " + std::to_string(l) + "\nlayer\n";
        for (const Stage *s = layers[l]; s->init_us != -1; s++) {
            const FxEntry *fx = fx_find_ops(s->init, s->render, s->done);
            size_t r = (size_t)(s - layers[l]);
            // A record beyond those the source recorded times for falls back to start and end in
            // seconds.
            std::string times =
                as_written && r < src->times[(size_t)l].size()
                    ? src->times[(size_t)l][r]
                    : q_format_seconds(s->start_us) + " " + q_format_seconds(s->end_us);
            out += std::string(fx->name) + " " + times + " " + slot_text(s->slot_a) + " " +
                   slot_text(s->slot_b) + " " + slot_text(s->slot_c);
            if (s->params) {
                const Use &u = uses[s->params];
                const TlBlockInfo *info = info_of(s->params);
                // A named block is referred to by @NAME alone; its fields are on its params line.
                if (!u.name.empty()) {
                    out += " @" + u.name;
                } else {
                    // A copy of a named block changed by the record's own fields.
                    if (info && info->base >= 0)
                        out += " @" + uses[&src->blocks[(size_t)info->base]].name;
                    if (!print_block(fx->params, s->params, fields_of(s->params), out, error,
                                     tracks))
                        return false;
                }
            }
            out += "\n";
        }
    }
    return true;
}

// Each parsed block is named as its block_info says (an empty name lets a generated one be used),
// and the timeline itself is passed as `src`.
bool tl_print_timeline(const TlTimeline &tl, std::string &out, std::string &error, bool full) {
    std::vector<const Stage *> layers;
    for (const std::vector<Stage> &l : tl.layers) layers.push_back(l.data());
    std::map<const void *, std::string> names;
    for (size_t i = 0; i < tl.blocks.size(); i++) names[&tl.blocks[i]] = tl.block_info[i].name;
    return tl_print(layers.data(), (int)layers.size(), tl.length_us, tl.pictures, names, out, error,
                    &tl, full);
}

// With no source, times are written in seconds and every field is printed, with no picture or text
// lines. Blocks without a built-in name that several records share get generated names.
bool tl_print_builtin(std::string &out, std::string &error) {
    const Stage *layers[BUILTIN_LAYERS];
    for (int l = 0; l < BUILTIN_LAYERS; l++) layers[l] = timeline_builtin_layer(l);
    // The built-in blocks go by their names in the built-in show.
    std::map<const void *, std::string> names;
    for (int l = 0; l < BUILTIN_LAYERS; l++)
        for (const Stage *r = layers[l]; r->init_us != -1; r++)
            if (const char *name = timeline_builtin_block_name(r->params)) names[r->params] = name;
    return tl_print(layers, BUILTIN_LAYERS, SHOW_LENGTH_US, {}, names, out, error);
}
