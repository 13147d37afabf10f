// tl_pictures.cpp: the table of every slot, for --list-pictures.
#include "tl_pictures.h"

#include "engine/timeline.h"
#include "platform/m_pcx.h"
#include "platform/m_slots.h"

// Collects the first record of each layer, from `tl` or from the built-in show when `tl` is null;
// the walk below stops at a record whose init_us is -1, so each layer must end with one.
std::string tl_list_pictures(const TlTimeline *tl) {
    std::vector<const Stage *> layers;
    if (tl) {
        for (const std::vector<Stage> &l : tl->layers) layers.push_back(l.data());
    } else {
        for (int l = 0; l < BUILTIN_LAYERS; l++) layers.push_back(timeline_builtin_layer(l));
    }
    // Only numbers from 0 to SLOT_COUNT-1 mark a slot, so -1 ("none") and any stray number are
    // skipped.
    bool used[SLOT_COUNT] = {};
    for (const Stage *s : layers)
        for (; s->init_us != -1; s++)
            for (int32_t n : {s->slot_a, s->slot_b, s->slot_c})
                if (n >= 0 && n < SLOT_COUNT) used[n] = true;
    std::vector<std::string> files(PICTURE_SLOTS), shown(PICTURE_SLOTS);
    for (int n = 0; n < NAMED_SLOTS; n++)
        if (slot_catalogue[n].file)
            files[n] = m_datapath((shown[n] = slot_catalogue[n].file).c_str());
    // A timeline's picture lines replace the catalogue file for their slot; when two lines name
    // one slot, the later one wins.
    for (size_t i = 0; tl && i < tl->pictures.size(); i++) {
        files[tl->pictures[i].slot] = tl_picture_path(*tl, tl->pictures[i]);
        shown[tl->pictures[i].slot] = tl->pictures[i].file;
    }
    std::vector<const TlText *> text(PICTURE_SLOTS, nullptr);
    for (size_t i = 0; tl && i < tl->texts.size(); i++) {
        const TlText &t = tl->texts[i];
        text[(size_t)t.slot] = &t;
        // A text slot has no file to measure, so clearing it keeps m_picture_size from being
        // called; its size comes from the look instead.
        files[(size_t)t.slot].clear();
        shown[(size_t)t.slot] = tl_text_shown(t, 20);
    }
    auto pad = [](std::string s, size_t n) {
        if (s.size() < n) s.resize(n, ' ');
        return s + " ";
    };
    std::string out = pad("slot", 4) + pad("file", 20) + pad("size", 11) + pad("depth", 7) +
                      pad(tl ? "used" : "built-in", 8) + "role\n";
    for (int n = 0; n < SLOT_COUNT; n++) {
        const SlotEntry &e = slot_catalogue[n];
        // Slots from PICTURE_SLOTS up have no picture and are always shown as "(work bitmap)"; a
        // picture slot with nothing shown gets "-".
        std::string file = n >= PICTURE_SLOTS ? "(work bitmap)" : shown[n].empty() ? "-" : shown[n];
        std::string size = "-";
        std::string role = e.role ? e.role : "";
        int32_t w = e.width, h = e.height;
        std::string why;
        if (n < PICTURE_SLOTS && text[(size_t)n]) {
            w = text[(size_t)n]->look.width;
            h = text[(size_t)n]->look.height;
            role = "words set in the program's font" + std::string(role.empty() ? "" : "; ") + role;
        } else if (n < PICTURE_SLOTS && !files[n].empty() && !m_picture_size(files[n], w, h, why)) {
            role = "cannot be read: " + why;
            w = h = 0;
        }
        if (w > 0) size = std::to_string(w) + " x " + std::to_string(h);
        // Only a measured size that differs from the catalogue's nonzero one adds this note,
        // placed before any role.
        if (n < PICTURE_SLOTS && w > 0 && e.width > 0 && (w != e.width || h != e.height))
            role = "the built-in show expects " + std::to_string(e.width) + " x " +
                   std::to_string(e.height) + (role.empty() ? "" : "; " + role);
        std::string num = std::to_string(n);
        // The slot number is right-aligned in four columns, e.g. 7 becomes "   7"; depth 18 is
        // written "direct" and any other depth "8-bit".
        out += pad(std::string(4 - num.size(), ' ') + num, 4) + pad(file, 20) + pad(size, 11) +
               pad(e.depth == 18 ? "direct" : "8-bit", 7) + pad(used[n] ? "yes" : "-", 8) + role;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\n";
    }
    return out;
}
