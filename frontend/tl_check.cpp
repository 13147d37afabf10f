// tl_check.cpp: a parsed timeline against what the show will read: its
// pictures, the effects' size and depth contracts, its music and frame picture.
#include "tl_check.h"

#include "engine/fx_registry.h"
#include "fx_docs.h"
#include "tl_parse.h"
#include "engine/timeline.h"
#include "platform/g_screen.h"
#include "platform/m_pcx.h"
#include "platform/m_slots.h"
#include "platform/q_text.h"
#include "platform/s_sound.h"

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {
// Messages by line, joined in line order (at most TL_MAX_ERRORS of them).
std::string joined(std::vector<std::pair<int, std::string>> &m) {
    // stable_sort keeps the messages of one line in the order they were found. Only the first
    // TL_MAX_ERRORS messages after sorting are joined, one per line.
    std::stable_sort(m.begin(), m.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string out;
    for (size_t i = 0; i < m.size() && i < TL_MAX_ERRORS; i++) out += (i ? "\n" : "") + m[i].second;
    return out;
}
} // namespace

// Opens the file only to test it and closes it at once. why holds m_openinput's reason when the
// open fails.
static bool readable_file(const std::string &path, std::string &why) {
    uint64_t size;
    bool missing;
    int fd = m_openinput(path, size, why, missing);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// First checks the files of the picture lines. Then it checks the catalogue files of slots that
// records name but that no picture or text line gives. Each message carries the line it belongs
// to, and all messages are joined at the end.
bool tl_check_pictures(const TlTimeline &tl, std::string &error) {
    std::vector<std::pair<int, std::string>> found;
    bool given[PICTURE_SLOTS] = {};
    for (const TlText &t : tl.texts) given[t.slot] = true;
    for (const TlPicture &p : tl.pictures) {
        given[p.slot] = true;
        std::string full = tl_picture_path(tl, p);
        std::string why;
        if (!readable_file(full, why))
            found.emplace_back(p.line, tl.path + ":" + std::to_string(p.line) + ": picture file " +
                                           q_quote(p.file) + " cannot be read: " + why +
                                           " (looked for " + full + ")");
    }
    // Each catalogue slot is checked and reported once, however many records name it.
    bool checked[PICTURE_SLOTS] = {};
    for (size_t l = 0; l < tl.layers.size(); l++) {
        // r + 1 < size leaves out each layer's final terminating record.
        for (size_t r = 0; r + 1 < tl.layers[l].size(); r++) {
            const Stage &s = tl.layers[l][r];
            for (int32_t n : {s.slot_a, s.slot_b, s.slot_c}) {
                if (n < 0 || n >= PICTURE_SLOTS || given[n] || checked[n]) continue;
                checked[n] = true;
                const char *file = slot_catalogue[n].file;
                if (!file) continue; // the parser asked for a picture line already
                std::string full = m_datapath(file);
                std::string why;
                if (!readable_file(full, why))
                    found.emplace_back(tl.lines[l][r],
                                       tl.path + ":" + std::to_string(tl.lines[l][r]) + ": slot " +
                                           std::to_string(n) + " is the picture " + file +
                                           ", which cannot be read: " + why + " (looked for " +
                                           full + ")");
            }
        }
    }
    if (found.empty()) return true;
    error = joined(found);
    return false;
}

namespace {

// What the contract check knows of a slot: its size, depth and name.
struct SlotInfo {
    // known means that w, h and depth are valid. name can be set while known is false, which
    // slot_infos uses to mark a slot already visited.
    bool known = false;
    int32_t w = 0, h = 0, depth = 0;
    std::string name; // "slot 170 (mine.pcx)"
};

// Sizes of the slots the records name: work bitmaps from the catalogue,
// pictures from their files' headers. A picture whose header cannot be read
// is an error when `strict`, else left to the loader (the built-in show's
// missing and damaged files keep their own messages).
bool slot_infos(const Stage *const *layers, int count, const std::vector<std::string> &files,
                const std::vector<std::string> &shown, bool strict, std::vector<SlotInfo> &info,
                std::string &error) {
    // A slot is visited once. It is skipped when it is known or already named, even if its size
    // could not be found.
    info.assign(SLOT_COUNT, SlotInfo{});
    for (int l = 0; l < count; l++) {
        for (const Stage *s = layers[l]; s->init_us != -1; s++) {
            for (int32_t n : {s->slot_a, s->slot_b, s->slot_c}) {
                if (n < 0 || n >= SLOT_COUNT || info[n].known || !info[n].name.empty()) continue;
                SlotInfo &i = info[n];
                const SlotEntry &e = slot_catalogue[n];
                i.name = "slot " + std::to_string(n);
                // Slots from PICTURE_SLOTS on are work bitmaps, and their size and depth come from
                // the catalogue.
                if (n >= PICTURE_SLOTS) {
                    i = {true, e.width, e.height, e.depth, i.name};
                    continue;
                }
                // A picture slot with no file keeps only its name and stays unknown. Callers clear
                // the files of text slots so that text_infos sizes them.
                if (files[n].empty()) continue;
                i.name += " (" + shown[n] + ")";
                // A readable header gives the size, and the depth is taken as 8. With strict, the
                // first failure stops the walk and leaves its message in error.
                if (m_picture_size(files[n], i.w, i.h, error)) {
                    i.known = true;
                    i.depth = 8;
                } else if (strict) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The pictures of text lines: their sizes come from the lines, not from files.
void text_infos(const TlTimeline &tl, std::vector<SlotInfo> &info) {
    // Runs after slot_infos and replaces whatever it left for text slots. The name shows the text
    // as tl_text_shown gives it with 20.
    for (const TlText &t : tl.texts)
        info[(size_t)t.slot] = {true, t.look.width, t.look.height, 8,
                                "slot " + std::to_string(t.slot) + " (text " +
                                    tl_text_shown(t, 20) + ")"};
}

// A 320 x 200 bitmap of depth 8 with depth_wrong gives "320 x 200, palette".
std::string size_of(const SlotInfo &i, bool depth_wrong) {
    std::string s = std::to_string(i.w) + " x " + std::to_string(i.h);
    if (depth_wrong) s += i.depth == 8 ? ", palette" : ", direct colour";
    return s;
}

// Every record's bitmaps against its effect's contract; where(l, r) names
// the record in the message and line(l, r) orders the messages.
bool check_contracts(const Stage *const *layers, int count, const std::vector<SlotInfo> &info,
                     const std::function<std::string(int, int)> &where,
                     const std::function<int(int, int)> &line, std::string &error) {
    // Each record's slots become FxShapes, and slots that are not known are left
    // value-initialised. fx_contract_breach gives the index of the breached bitmap, or a negative
    // value when none is breached.
    std::vector<std::pair<int, std::string>> found;
    for (int l = 0; l < count; l++) {
        for (const Stage *s = layers[l]; s->init_us != -1; s++) {
            const FxEntry *fx = fx_find_ops(s->init, s->render, s->done);
            if (!fx) continue;
            const int32_t slots[3] = {s->slot_a, s->slot_b, s->slot_c};
            FxShape shape[3] = {};
            for (int k = 0; k < 3; k++) {
                const SlotInfo *i = slots[k] >= 0 ? &info[(size_t)slots[k]] : nullptr;
                if (i && i->known) shape[k] = {true, i->w, i->h, i->depth};
            }
            int k = fx_contract_breach(fx, shape);
            if (k < 0) continue;
            const FxBitmapUse &u = fx->bitmaps[k];
            const SlotInfo &i = info[(size_t)slots[k]];
            // The depth is shown when the slot's depth is not among those allowed, or when a depth
            // rule applies.
            uint8_t bit = i.depth == 8 ? FX_DEPTH8 : FX_DEPTH18;
            bool depth_rule = u.depth_rule != FX_DEPTH_FREE;
            // When the breached rule relates to A, the message also gives A's size, but only for B
            // or C.
            bool like_a = u.width.rule == FX_SIDE_LIKE_A || u.width.rule == FX_SIDE_AT_LEAST_A ||
                          u.width.rule == FX_SIDE_AT_MOST_A || u.height.rule == FX_SIDE_LIKE_A ||
                          u.height.rule == FX_SIDE_AT_LEAST_A ||
                          u.height.rule == FX_SIDE_AT_MOST_A || depth_rule;
            // A may be none (a breach is only ever found in a bitmap a record names).
            const SlotInfo *a = slots[0] >= 0 ? &info[(size_t)slots[0]] : nullptr;
            // The record's index within its layer, found by pointer difference.
            int r = (int)(s - layers[l]);
            // One message a record: a second bitmap's misfit often follows from the first's.
            found.emplace_back(
                line(l, r), where(l, r) + fx->name + " needs " + fx_bitmap_contract(u) + " in " +
                                "ABC"[k] + "; " + i.name + " is " +
                                size_of(i, !(u.depths & bit) || depth_rule) +
                                (like_a && k && a ? " and A is " + size_of(*a, depth_rule) : ""));
        }
    }
    if (found.empty()) return true;
    error = joined(found);
    return false;
}

// Names a record of the built-in show in a message.
std::function<std::string(int, int)> builtin_where(const Stage *const *layers) {
    // Captures the pointer array itself, so that array must outlive every call of the returned
    // function.
    return [layers](int l, int r) {
        return "the built-in show, layer " + std::to_string(l) + " at " +
               q_format_seconds(layers[l][r].start_us) + " s: ";
    };
}

} // namespace

// The file each picture slot reads (its picture line, else the data
// folder's) and the name messages show for it.
static void picture_files(const TlTimeline &tl, std::vector<std::string> &files,
                          std::vector<std::string> &shown) {
    // Catalogue files come first, and picture lines then replace them. shown keeps the name as
    // written, while files gets the full path.
    files.assign(PICTURE_SLOTS, "");
    shown.assign(PICTURE_SLOTS, "");
    for (int n = 0; n < NAMED_SLOTS; n++)
        if (slot_catalogue[n].file)
            files[n] = m_datapath((shown[n] = slot_catalogue[n].file).c_str());
    for (const TlPicture &p : tl.pictures) {
        files[p.slot] = tl_picture_path(tl, p);
        shown[p.slot] = p.file;
    }
}

// Checks every record of a parsed timeline against its effect's contract, using picture sizes read
// from file headers.
bool tl_check_contracts(const TlTimeline &tl, std::string &error) {
    std::vector<std::string> files, shown;
    picture_files(tl, files, shown);
    // Text slots have no file here, so slot_infos skips them and text_infos sizes them from their
    // lines.
    for (const TlText &t : tl.texts) files[t.slot].clear(); // sized below, without a file
    std::vector<const Stage *> layers;
    for (const std::vector<Stage> &l : tl.layers) layers.push_back(l.data());
    std::vector<SlotInfo> info;
    std::string why;
    // Strict: the first picture header that cannot be read ends the check.
    bool read = slot_infos(layers.data(), (int)layers.size(), files, shown, true, info, why);
    text_infos(tl, info);
    if (!read) {
        // rfind(path, 0) == 0 tests whether why starts with that picture's path. When it does, the
        // error is placed on that picture's line; otherwise it names only the timeline file.
        for (const TlPicture &p : tl.pictures)
            if (why.rfind(tl_picture_path(tl, p), 0) == 0)
                error = tl.path + ":" + std::to_string(p.line) + ": picture " + why;
        if (error.empty()) error = tl.path + ": picture " + why;
        return false;
    }
    return check_contracts(
        layers.data(), (int)layers.size(), info,
        [&](int l, int r) {
            return tl.path + ":" + std::to_string(tl.lines[(size_t)l][(size_t)r]) + ": ";
        },
        [&](int l, int r) { return tl.lines[(size_t)l][(size_t)r]; }, error);
}

// The built-in show has no picture lines, so shown is the full data path. Headers that cannot be
// read are ignored here.
bool tl_check_builtin(std::string &error) {
    std::vector<std::string> files(PICTURE_SLOTS), shown(PICTURE_SLOTS);
    for (int n = 0; n < NAMED_SLOTS; n++)
        if (slot_catalogue[n].file) shown[n] = files[n] = m_datapath(slot_catalogue[n].file);
    const Stage *layers[BUILTIN_LAYERS];
    for (int l = 0; l < BUILTIN_LAYERS; l++) layers[l] = timeline_builtin_layer(l);
    std::vector<SlotInfo> info;
    std::string unread; // pictures that cannot be read are left to the loader
    slot_infos(layers, BUILTIN_LAYERS, files, shown, false, info, unread);
    return check_contracts(
        layers, BUILTIN_LAYERS, info, builtin_where(layers), [](int, int) { return 0; }, error);
}

// Checks the contracts against the bitmaps actually loaded, taking their real size and depth.
// pictures is indexed by slot for every n below PICTURE_SLOTS.
bool tl_check_read(const TlTimeline *tl, const std::vector<Bitmap *> &pictures,
                   std::string &error) {
    std::vector<SlotInfo> info(SLOT_COUNT);
    for (int n = 0; n < SLOT_COUNT; n++) {
        SlotInfo &i = info[(size_t)n];
        const SlotEntry &e = slot_catalogue[n];
        i.name = "slot " + std::to_string(n);
        if (n >= PICTURE_SLOTS) {
            i = {true, e.width, e.height, e.depth, i.name};
            continue;
        }
        const Bitmap *b = pictures[(size_t)n];
        if (!b) continue;
        i = {true, b->width, b->height, b->depth, i.name};
        // With a timeline the catalogue file is shown as written, and for the built-in show as its
        // full data path. A picture line for the slot replaces the name below.
        if (e.file) i.name += " (" + (tl ? std::string(e.file) : m_datapath(e.file)) + ")";
        for (size_t p = 0; tl && p < tl->pictures.size(); p++)
            if (tl->pictures[p].slot == n)
                i.name = "slot " + std::to_string(n) + " (" + tl->pictures[p].file + ")";
    }
    std::vector<const Stage *> layers;
    if (tl) {
        for (const std::vector<Stage> &l : tl->layers) layers.push_back(l.data());
        return check_contracts(
            layers.data(), (int)layers.size(), info,
            [&](int l, int r) {
                return tl->path + ":" + std::to_string(tl->lines[(size_t)l][(size_t)r]) + ": ";
            },
            [&](int l, int r) { return tl->lines[(size_t)l][(size_t)r]; }, error);
    }
    // Without a timeline the built-in layers are checked.
    for (int l = 0; l < BUILTIN_LAYERS; l++) layers.push_back(timeline_builtin_layer(l));
    return check_contracts(
        layers.data(), (int)layers.size(), info, builtin_where(layers.data()),
        [](int, int) { return 0; }, error);
}

namespace {
struct LoadFailed {
    std::string message;
};
// Installed as m_fatal_hook so that a loader failure throws LoadFailed. The exception is caught in
// tl_check_builtin_files.
[[noreturn]] void throw_load_failed(const char *message) {
    throw LoadFailed{message};
}
} // namespace

// Loads each named slot of the built-in show once and stops at the first failure. Then it checks
// the frame picture and the sound file.
bool tl_check_builtin_files(std::string &error) {
    // Every picture as start-up reads it, with the loader's own checks.
    error.clear();
    bool read[PICTURE_SLOTS] = {};
    for (int l = 0; l < BUILTIN_LAYERS; l++) {
        const Stage *layer = timeline_builtin_layer(l);
        for (const Stage *s = layer; s->init_us != -1; s++)
            for (int32_t n : {s->slot_a, s->slot_b, s->slot_c}) {
                if (n < 0 || n >= NAMED_SLOTS || read[n]) continue;
                read[n] = true;
                // The previous hook is put back after each read, whether it threw or not, before
                // any return.
                auto saved = m_fatal_hook;
                m_fatal_hook = throw_load_failed;
                try {
                    m_freebitmap(read_picture(n, "", false));
                } catch (const LoadFailed &f) {
                    error = "the built-in show, layer " + std::to_string(l) + " at " +
                            q_format_seconds(s->start_us) + " s: slot " + std::to_string(n) + ": " +
                            f.message;
                }
                m_fatal_hook = saved;
                if (!error.empty()) return false;
            }
    }
    // raw is reused as the buffer for both the frame picture and the sound.
    std::string why;
    std::vector<uint8_t> raw;
    if (!g_load_frame(m_datapath("gfx/border.chk"), raw, why)) {
        error = "the built-in show: frame picture " + why;
        return false;
    }
    bool missing;
    if (!m_readwhole(m_datapath("sfx/sample.raw"), M_MAX_RAW_FILE, "data file", raw, why,
                     missing)) {
        error =
            "the built-in show: cannot read the sound " + m_datapath("sfx/sample.raw") + ": " + why;
        return false;
    }
    return true;
}

// A line of 0 means the timeline gave no music or frame line. A frame of "none" is not loaded.
bool tl_check_media(const TlTimeline &tl, std::string &error) {
    std::string why;
    if (tl.music.line) {
        std::vector<int16_t> pcm;
        SoundFormat format;
        if (!s_load_music(tl_file_path(tl, tl.music.file), tl.length_us, pcm, format, why)) {
            error = tl.path + ":" + std::to_string(tl.music.line) + ": music " + why;
            return false;
        }
    }
    if (tl.frame.line && tl.frame.file != "none") {
        std::vector<uint8_t> raw;
        if (!g_load_frame(tl_file_path(tl, tl.frame.file), raw, why)) {
            error = tl.path + ":" + std::to_string(tl.frame.line) + ": frame picture " + why;
            return false;
        }
    }
    return true;
}

// ---- warnings ----

namespace {

// k is 0 for A and 1 for B; any other k gives C.
int32_t slot_of(const Stage &s, int k) {
    return k == 0 ? s.slot_a : k == 1 ? s.slot_b : s.slot_c;
}

// Whether the record reads slot n: a bitmap with a role that it does not cover.
bool reads_slot(const Stage &s, const FxEntry *fx, int32_t n) {
    for (int k = 0; k < 3; k++)
        if (fx->bitmaps[k].role && !(fx->covers >> k & 1) && slot_of(s, k) == n) return true;
    return false;
}

// Whether the record overwrites every pixel of slot n, without reading it.
bool covers_slot(const Stage &s, const FxEntry *fx, int32_t n, const std::vector<SlotInfo> &info) {
    // A slot that is also read is never counted as covered.
    if (reads_slot(s, fx, n)) return false;
    for (int k = 0; k < 3; k++) {
        if (!(fx->covers >> k & 1) || slot_of(s, k) != n) continue;
        // A target the contract lets be larger than A is covered only where it is A's size.
        const FxBitmapUse &u = fx->bitmaps[k];
        const SlotInfo &t = info[n];
        int32_t a = s.slot_a;
        // With width rule FX_SIDE_AT_LEAST_A, a target 320 wide and an A 160 wide leave the target
        // not covered.
        if (k && a >= 0 && t.known && info[a].known &&
            ((u.width.rule == FX_SIDE_AT_LEAST_A && t.w != info[a].w) ||
             (u.height.rule == FX_SIDE_AT_LEAST_A && t.h != info[a].h)))
            return false;
        return true;
    }
    return false;
}

// Lists, comma-separated, the names of registry effects whose gives_palette has bit set.
std::string effect_list(uint8_t bit) {
    std::string s;
    for (int i = 0; i < fx_registry_count; i++)
        if (fx_registry[i]->gives_palette & bit)
            s += std::string(s.empty() ? "" : ", ") + fx_registry[i]->name;
    return s;
}

} // namespace

// Sizes come from headers without strict, so pictures that cannot be read just stay unknown.
std::vector<std::string> tl_warnings(const TlTimeline &tl) {
    std::vector<std::string> files, shown;
    picture_files(tl, files, shown);
    for (const TlText &t : tl.texts) files[t.slot].clear();
    std::vector<const Stage *> layers;
    for (const std::vector<Stage> &l : tl.layers) layers.push_back(l.data());
    std::vector<SlotInfo> info;
    std::string why;
    slot_infos(layers.data(), (int)layers.size(), files, shown, false, info, why);
    text_infos(tl, info);

    struct Rec {
        const Stage *s;
        const FxEntry *fx;
        size_t layer;
        int line;
    };
    std::vector<Rec> recs;
    bool palette_given[SLOT_COUNT] = {};
    // The two latest ends of the records reading each slot (two: a record's own read does not
    // count for itself), with the first of them.
    struct Latest {
        int32_t end[2] = {INT32_MIN, INT32_MIN};
        const Stage *first = nullptr;
    };
    std::vector<Latest> readers(SLOT_COUNT);
    for (size_t l = 0; l < tl.layers.size(); l++) {
        for (size_t r = 0; r + 1 < tl.layers[l].size(); r++) {
            const Stage &s = tl.layers[l][r];
            const FxEntry *fx = fx_find_ops(s.init, s.render, s.done);
            if (!fx) continue;
            recs.push_back({&s, fx, l, tl.lines[l][r]});
            // A record naming the same slot in two roles counts once as its reader.
            int32_t counted[3] = {-1, -1, -1}; // each slot once a record
            for (int k = 0; k < 3; k++) {
                int32_t n = slot_of(s, k);
                if (n < 0) continue;
                if (fx->gives_palette >> k & 1) palette_given[n] = true;
                if (!reads_slot(s, fx, n) || std::count(counted, counted + 3, n)) continue;
                counted[k] = n;
                Latest &m = readers[n];
                // Reader ends of 5, 8 and 3 s go [5, MIN], then [8, 5] with first set to the 8 s
                // record, and 3 changes nothing.
                if (s.end_us > m.end[0]) {
                    m.end[1] = m.end[0];
                    m.end[0] = s.end_us;
                    m.first = &s;
                } else if (s.end_us > m.end[1]) {
                    m.end[1] = s.end_us;
                }
            }
        }
    }
    // The record of layer l current at time t, if any.
    auto at = [&](size_t l, int32_t t) -> const Stage * {
        const std::vector<Stage> &v = tl.layers[l];
        auto it = std::upper_bound(v.begin(), v.end() - 1, t,
                                   [](int32_t x, const Stage &s) { return x < s.start_us; });
        if (it == v.begin()) return nullptr;
        --it;
        return t < it->end_us ? &*it : nullptr;
    };
    // Finds the record's layer by pointer range, and gives 0 when the record is in none.
    auto line_of = [&](const Stage *s) {
        for (size_t l = 0; l < tl.layers.size(); l++)
            if (s >= tl.layers[l].data() && s < tl.layers[l].data() + tl.layers[l].size())
                return tl.lines[l][(size_t)(s - tl.layers[l].data())];
        return 0;
    };

    std::vector<std::pair<int, std::string>> found;
    bool told_palette[SLOT_COUNT] = {};
    for (const Rec &r : recs) {
        std::string where = tl.path + ":" + std::to_string(r.line) + ": warning: ";
        const Stage &s = *r.s;
        int32_t c = s.slot_c;
        // Warns once per slot: C is a depth-8 work slot written by an effect that gives it no
        // palette, and no record gives it one.
        if ((r.fx->writes & FX_NEEDS_C) && !(r.fx->gives_palette & FX_NEEDS_C) &&
            c >= PICTURE_SLOTS && slot_catalogue[c].depth == 8 && !palette_given[c] &&
            !told_palette[c]) {
            told_palette[c] = true;
            found.emplace_back(r.line, where + r.fx->name + " draws palette indices into slot " +
                                           std::to_string(c) +
                                           ", a work slot whose palette nothing sets, so it shows "
                                           "black (a record of " +
                                           effect_list(FX_NEEDS_C) +
                                           " into it gives it the palette of its picture)");
        }
        for (int k = 0; k < 3; k++) {
            int32_t n = slot_of(s, k);
            if (n < PICTURE_SLOTS || !(r.fx->loaded_palette >> k & 1)) continue;
            found.emplace_back(r.line, where + r.fx->name + " on slot " + std::to_string(n) +
                                           ", a work slot, which has no loaded palette: its "
                                           "palette becomes black");
        }
        for (int k = 0; k < 3; k++) {
            int32_t n = slot_of(s, k);
            if (n < 0 || !(r.fx->writes >> k & 1)) continue;
            const Latest &m = readers[n];
            // When this record is itself the latest reader, the second-latest end is used, so its
            // own read does not count.
            int32_t last = m.first == r.s ? m.end[1] : m.end[0];
            // No reader of the slot ends after this record starts. The frame buffer is exempt
            // because it is shown.
            if (n != SLOT_FRAME_BUFFER && last <= s.start_us) {
                found.emplace_back(r.line, where + "nothing reads slot " + std::to_string(n) +
                                               " after " + r.fx->name +
                                               " draws into it, so it never shows (the frame "
                                               "buffer, slot 196, is what is shown)");
                continue;
            }
            // A later layer that overwrites the whole slot in every frame of this record,
            // with nothing reading it in between.
            for (size_t l = r.layer + 1; l < tl.layers.size(); l++) {
                const Stage *q = at(l, s.start_us);
                const FxEntry *qfx = q ? fx_find_ops(q->init, q->render, q->done) : nullptr;
                // Any record of this layer drawing during this record's frames that reads n
                // (a layer's records follow each other, so their ends are in order too).
                const std::vector<Stage> &v = tl.layers[l];
                bool read = false;
                // Finds the first record of layer l that ends after this record starts, then walks
                // on while records start before this one ends.
                auto i = std::upper_bound(v.begin(), v.end() - 1, s.start_us,
                                          [](int32_t x, const Stage &e) { return x < e.end_us; });
                for (; i < v.end() - 1 && i->start_us < s.end_us && !read; ++i) {
                    const FxEntry *pfx = fx_find_ops(i->init, i->render, i->done);
                    read = pfx && reads_slot(*i, pfx, n);
                }
                // A later layer that reads the slot stops the search, since the render is seen
                // there.
                if (read) break;
                // q must last at least until this record ends for it to hide every one of its
                // frames.
                if (qfx && q->end_us >= s.end_us && covers_slot(*q, qfx, n, info)) {
                    found.emplace_back(r.line, where + r.fx->name + " is hidden: " + qfx->name +
                                                   " on line " + std::to_string(line_of(q)) +
                                                   ", in a later layer, overwrites "
                                                   "every pixel of slot " +
                                                   std::to_string(n) + " in each of its frames");
                    break;
                }
            }
        }
    }
    // The warnings are sorted by line, and those on the same line keep the order they were found
    // in.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(found.size());
    for (auto &f : found) out.push_back(std::move(f.second));
    return out;
}
