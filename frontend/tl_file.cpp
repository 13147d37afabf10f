// tl_file.cpp: a timeline file read, parsed and checked, then installed as
// the show.
#include "tl_file.h"

#include "engine/timeline.h"
#include "platform/g_screen.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/s_sound.h"

// Reading stops with the reader's own reason. Parsing and the three checks then run in order and
// stop at the first that fails, so error holds only that step's messages.
bool tl_load(const std::string &path, TlTimeline &out, std::string &error) {
    std::vector<uint8_t> bytes;
    std::string why;
    bool missing;
    if (!m_readwhole(path, TL_MAX_FILE, "timeline file", bytes, why, missing)) {
        error = "cannot read timeline " + path + ": " + why;
        return false;
    }
    std::string_view text((const char *)bytes.data(), bytes.size());
    return tl_parse(text, path, out, error) && tl_check_pictures(out, error) &&
           tl_check_contracts(out, error) && tl_check_media(out, error);
}

// A null tl leaves every slot with an empty file, no dither and no words, which callers take as
// the built-in names. The words pointers point into tl->texts, so tl must outlive the result.
TlPictureFiles tl_picture_files(const TlTimeline *tl) {
    TlPictureFiles f;
    f.file.assign(PICTURE_SLOTS, "");
    f.dither.assign(PICTURE_SLOTS, false);
    f.words.assign(PICTURE_SLOTS, nullptr);
    for (size_t i = 0; tl && i < tl->texts.size(); i++)
        f.words[(size_t)tl->texts[i].slot] = &tl->texts[i].look;
    for (size_t i = 0; tl && i < tl->pictures.size(); i++) {
        const TlPicture &p = tl->pictures[i];
        f.file[(size_t)p.slot] = tl_picture_path(*tl, p);
        f.dither[(size_t)p.slot] = p.dither;
    }
    return f;
}

void tl_install_pictures(const TlTimeline *tl) {
    TlPictureFiles f = tl_picture_files(tl);
    for (int n = 0; n < PICTURE_SLOTS; n++) {
        slotfiles[n] = f.file[(size_t)n];
        slotdither[n] = f.dither[(size_t)n];
        slotwords[n] = f.words[(size_t)n];
    }
}

// The scheduler gets a pointer to each layer's first record, and tl_parse ends each layer with its
// end marker. So tl must stay alive and unchanged while the show runs.
void tl_install(const TlTimeline &tl) {
    std::vector<Stage *> layers;
    for (const std::vector<Stage> &l : tl.layers) layers.push_back(const_cast<Stage *>(l.data()));
    timeline_install(layers.data(), (int)layers.size(), tl.length_us);
    track_install(&tl.track_set);
    tl_install_pictures(&tl);
    // No music line leaves s_musicfile empty. A frame line of "none" is kept as that word rather
    // than turned into a path beside the timeline.
    s_musicfile = tl.music.line ? tl_file_path(tl, tl.music.file) : "";
    s_music_max_us = tl.length_us;
    s_fade = tl.fade.line ? SoundFade{tl.fade.in_us, tl.fade.out_us, tl.length_us} : SoundFade{};
    g_framefile = !tl.frame.line            ? ""
                  : tl.frame.file == "none" ? "none"
                                            : tl_file_path(tl, tl.frame.file);
}

// The lambda runs on the first call only; if printing or parsing fails, the empty table stays
// cached for every later call.
const std::vector<std::vector<int>> &tl_builtin_lines() {
    // Printed and read back once: the built-in show does not change.
    static const std::vector<std::vector<int>> lines = [] {
        std::string text, error;
        TlTimeline tl;
        if (!tl_print_builtin(text, error) || !tl_parse(text, "built-in", tl, error))
            return std::vector<std::vector<int>>();
        return tl.lines;
    }();
    return lines;
}
