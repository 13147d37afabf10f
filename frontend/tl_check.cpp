// tl_check.cpp: a parsed timeline against what the show will read: its
// pictures, the effects' size and depth contracts, its music and frame picture.
#include "tl_check.h"

#include "engine/fx_registry.h"
#include "fx_docs.h"
#include "engine/timeline.h"
#include "platform/g_screen.h"
#include "platform/m_pcx.h"
#include "platform/m_slots.h"
#include "platform/q_text.h"
#include "platform/s_sound.h"

#include <functional>
#include <unistd.h>

static bool readable_file(const std::string &path, std::string &why) {
    uint64_t size;
    bool missing;
    int fd = m_openinput(path, size, why, missing);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool tl_check_pictures(const TlTimeline &tl, std::string &error) {
    bool given[PICTURE_SLOTS] = {};
    for (const TlPicture &p : tl.pictures) {
        given[p.slot] = true;
        std::string full = tl_picture_path(tl, p);
        std::string why;
        if (!readable_file(full, why)) {
            error = tl.path + ":" + std::to_string(p.line) + ": picture file " + q_quote(p.file) +
                    " cannot be read: " + why + " (looked for " + full + ")";
            return false;
        }
    }
    bool checked[PICTURE_SLOTS] = {};
    for (size_t l = 0; l < tl.layers.size(); l++) {
        for (size_t r = 0; r + 1 < tl.layers[l].size(); r++) {
            const Stage &s = tl.layers[l][r];
            for (int32_t n : {s.slot_a, s.slot_b, s.slot_c}) {
                if (n < 0 || n >= PICTURE_SLOTS || given[n] || checked[n]) continue;
                checked[n] = true;
                const char *file = slot_catalogue[n].file;
                if (!file) continue; // the parser asked for a picture line already
                std::string full = m_datapath(file);
                std::string why;
                if (!readable_file(full, why)) {
                    error = tl.path + ":" + std::to_string(tl.lines[l][r]) + ": slot " +
                            std::to_string(n) + " is the picture " + file +
                            ", which cannot be read: " + why + " (looked for " + full + ")";
                    return false;
                }
            }
        }
    }
    return true;
}

namespace {

// What the contract check knows of a slot: its size, depth and name.
struct SlotInfo {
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
    info.assign(SLOT_COUNT, SlotInfo{});
    for (int l = 0; l < count; l++) {
        for (const Stage *s = layers[l]; s->init_us != -1; s++) {
            for (int32_t n : {s->slot_a, s->slot_b, s->slot_c}) {
                if (n < 0 || n >= SLOT_COUNT || info[n].known || !info[n].name.empty()) continue;
                SlotInfo &i = info[n];
                const SlotEntry &e = slot_catalogue[n];
                i.name = "slot " + std::to_string(n);
                if (n >= PICTURE_SLOTS) {
                    i = {true, e.width, e.height, e.depth, i.name};
                    continue;
                }
                if (files[n].empty()) continue;
                i.name += " (" + shown[n] + ")";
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

std::string size_of(const SlotInfo &i, bool depth_wrong) {
    std::string s = std::to_string(i.w) + " x " + std::to_string(i.h);
    if (depth_wrong) s += i.depth == 8 ? ", palette" : ", direct colour";
    return s;
}

// Every record's bitmaps against its effect's contract; where(l, r) names
// the record in the message.
bool check_contracts(const Stage *const *layers, int count, const std::vector<SlotInfo> &info,
                     const std::function<std::string(int, int)> &where, std::string &error) {
    for (int l = 0; l < count; l++) {
        for (const Stage *s = layers[l]; s->init_us != -1; s++) {
            const FxEntry *fx = fx_find_ops(s->init, s->render, s->done);
            if (!fx) continue;
            const int32_t slots[3] = {s->slot_a, s->slot_b, s->slot_c};
            const SlotInfo *a = slots[0] >= 0 ? &info[slots[0]] : nullptr;
            for (int k = 0; k < 3; k++) {
                const FxBitmapUse &u = fx->bitmaps[k];
                if (!u.role || slots[k] < 0 || !info[slots[k]].known) continue;
                const SlotInfo &i = info[slots[k]];
                bool a_known = a && a->known;
                if (!a_known &&
                    (u.width.rule == FX_SIDE_LIKE_A || u.width.rule == FX_SIDE_AT_LEAST_A))
                    continue;
                if (fx_bitmap_fits(u, i.w, i.h, i.depth, a_known ? a->w : 0, a_known ? a->h : 0))
                    continue;
                uint8_t bit = i.depth == 8 ? FX_DEPTH8 : FX_DEPTH18;
                bool like_a =
                    u.width.rule == FX_SIDE_LIKE_A || u.width.rule == FX_SIDE_AT_LEAST_A ||
                    u.height.rule == FX_SIDE_LIKE_A || u.height.rule == FX_SIDE_AT_LEAST_A;
                error = where(l, (int)(s - layers[l])) + fx->name + " needs " +
                        fx_bitmap_contract(u) + " in " + "ABC"[k] + "; " + i.name + " is " +
                        size_of(i, !(u.depths & bit)) +
                        (like_a && k ? " and A is " + size_of(*a, false) : "");
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool tl_check_contracts(const TlTimeline &tl, std::string &error) {
    std::vector<std::string> files(PICTURE_SLOTS), shown(PICTURE_SLOTS);
    for (int n = 0; n < NAMED_SLOTS; n++)
        if (slot_catalogue[n].file)
            files[n] = m_datapath((shown[n] = slot_catalogue[n].file).c_str());
    for (const TlPicture &p : tl.pictures) {
        files[p.slot] = tl_picture_path(tl, p);
        shown[p.slot] = p.file;
    }
    std::vector<const Stage *> layers;
    for (const std::vector<Stage> &l : tl.layers) layers.push_back(l.data());
    std::vector<SlotInfo> info;
    std::string why;
    if (!slot_infos(layers.data(), (int)layers.size(), files, shown, true, info, why)) {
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
        error);
}

bool tl_check_builtin(std::string &error) {
    std::vector<std::string> files(PICTURE_SLOTS), shown(PICTURE_SLOTS);
    for (int n = 0; n < NAMED_SLOTS; n++)
        if (slot_catalogue[n].file) shown[n] = files[n] = m_datapath(slot_catalogue[n].file);
    const Stage *layers[BUILTIN_LAYERS];
    for (int l = 0; l < BUILTIN_LAYERS; l++) layers[l] = timeline_builtin_layer(l);
    std::vector<SlotInfo> info;
    slot_infos(layers, BUILTIN_LAYERS, files, shown, false, info, error);
    return check_contracts(
        layers, BUILTIN_LAYERS, info,
        [&](int l, int r) {
            return "the built-in show, layer " + std::to_string(l) + " at " +
                   q_format_seconds(layers[l][r].start_us) + " s: ";
        },
        error);
}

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
