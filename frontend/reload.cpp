// reload.cpp: reading a new show's pictures, finding where it first differs
// from the show playing, installing it and replaying from there.
#include "reload.h"

#include "engine/fx_registry.h"
#include "engine/show.h"
#include "engine/stage.h"
#include "engine/timeline.h"
#include "platform/l_clock.h"
#include "seek.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"

#include <cstring>
#include <vector>

namespace {

struct ReloadFailed {
    std::string message;
};

[[noreturn]] void throw_fatal(const char *message) {
    throw ReloadFailed{message};
}

// Runs `f` with fatal errors thrown instead of ending the program; false with
// the fatal line, naming show time t (t < 0: the time of the frame that
// failed), when one was raised.
template <typename F> bool catching(F f, int32_t t, std::string &error) {
    auto saved = m_fatal_hook;
    m_fatal_hook = throw_fatal;
    try {
        f();
    } catch (const ReloadFailed &failed) {
        m_fatal_hook = saved;
        if (t >= 0) systemtime = t;
        error = m_fatal_line(failed.message.c_str());
        return false;
    }
    m_fatal_hook = saved;
    return true;
}

// Finishes the records that are current, as the end of a show does not.
void finish_current() {
    for (int l = 0; Stageline[l]; l++) {
        Stage *r = Stageline[l];
        if (r->init_us != -1 && r->handle) r->done(r->handle);
        r->handle = nullptr;
    }
}

void install(const TlTimeline *tl) {
    if (tl) {
        tl_install(*tl);
    } else {
        timeline_builtin();
        tl_install_pictures(nullptr); // every slot's own picture
    }
}

void free_all(std::vector<Bitmap *> &pictures) {
    for (Bitmap *&b : pictures) {
        m_freebitmap(b);
        b = nullptr;
    }
}

// A picture as read (size, depth, pixels, palette), to tell which pictures a
// reload changes and to make it again. The pixels of one of more than a
// megabyte are kept as the snapshots keep the state at show time 0 (packed,
// in the temporary file), so that a large picture costs no second copy of
// its bitmap in memory.
struct PictureRead {
    bool some = false; // false: no picture
    int32_t w = 0, h = 0, depth = 0;
    std::vector<uint8_t> plain; // pixels then palette, when small; else the palette
    SeekPacked packed;          // the pixels, when larger
};

constexpr size_t PLAIN_PICTURE = 1u << 20;

size_t pixel_bytes(int32_t w, int32_t h, int32_t depth) {
    return (size_t)(w > 0 ? w : 0) * (size_t)(h > 0 ? h : 0) * (depth == 8 ? 1 : 4);
}

PictureRead picture_bytes(const Bitmap *b) {
    PictureRead r;
    if (!b) return r;
    r.some = true;
    r.w = b->width;
    r.h = b->height;
    r.depth = b->depth;
    size_t px = pixel_bytes(b->width, b->height, b->depth);
    size_t pal = b->palette ? 1024 : 0;
    if (px + pal <= PLAIN_PICTURE) {
        r.plain.resize(px + pal);
        memcpy(r.plain.data(), b->pixels, px);
        if (pal) memcpy(r.plain.data() + px, b->palette, pal);
    } else {
        r.packed = seek_initial(b->pixels, px);
        if (r.packed.empty()) r.packed = seek_pack(b->pixels, px);
        if (pal) r.plain.assign(b->palette, b->palette + pal);
    }
    return r;
}

// Whether bitmap b is the picture r was taken of.
bool same_picture(const PictureRead &r, const Bitmap *b) {
    if (!b || !r.some) return !b && !r.some;
    if (b->width != r.w || b->height != r.h || b->depth != r.depth) return false;
    size_t px = pixel_bytes(b->width, b->height, b->depth);
    size_t pal = b->palette ? 1024 : 0;
    const bool small = px + pal <= PLAIN_PICTURE; // as picture_bytes keeps it
    const uint8_t *r_pal = r.plain.data() + (small ? px : 0);
    return r.plain.size() == (small ? px + pal : pal) &&
           (!pal || memcmp(r_pal, b->palette, pal) == 0) &&
           (small ? memcmp(r.plain.data(), b->pixels, px) == 0
                  : seek_same(r.packed, b->pixels, px));
}

// A picture as picture_bytes gave it, made again.
Bitmap *picture_from(const PictureRead &r) {
    if (!r.some) return nullptr;
    Bitmap *b = m_allocbitmap(r.w, r.h, r.depth);
    size_t px = pixel_bytes(r.w, r.h, r.depth);
    const uint8_t *pal = r.plain.data();
    if (r.packed.empty() && px) {
        memcpy(b->pixels, r.plain.data(), px);
        pal += px;
    } else if (px) {
        seek_unpack(r.packed, b->pixels, px);
    }
    if (b->palette) {
        memcpy(b->palette, pal, 1024);
        memcpy(b->master_palette, b->palette, 1024);
    }
    return b;
}

using PictureBytes = std::vector<PictureRead>;

// The pictures of the show playing as they were read.
PictureBytes &pictures_read = *new PictureBytes;

// The show the last reload replaced: its timeline (null: the built-in show)
// and its pictures as they were read. Kept until the next reload, so that a
// mistake the new show only makes when it draws can put it back.
struct Replaced {
    const TlTimeline *tl = nullptr;
    PictureBytes pictures;
};
Replaced &replaced = *new Replaced;
const TlTimeline *playing = nullptr;
bool can_go_back = false;

std::vector<const Stage *> layers_of(const TlTimeline *tl) {
    std::vector<const Stage *> layers;
    if (tl)
        for (const std::vector<Stage> &l : tl->layers) layers.push_back(l.data());
    else
        for (int l = 0; l < BUILTIN_LAYERS; l++) layers.push_back(timeline_builtin_layer(l));
    return layers;
}

// Every picture the records name, read from `files` (an empty name: the
// slot's built-in picture); a fatal error when one cannot be.
void read_pictures(const std::vector<const Stage *> &layers, const TlPictureFiles &files,
                   std::vector<Bitmap *> &read) {
    for (const Stage *s : layers)
        for (; s->init_us != -1; s++)
            for (int32_t n : {s->slot_a, s->slot_b, s->slot_c}) {
                if (n < 0 || n >= PICTURE_SLOTS || read[(size_t)n]) continue;
                read[(size_t)n] = read_picture(n, files.file[(size_t)n], files.dither[(size_t)n],
                                               files.words[(size_t)n]);
                if (!read[(size_t)n]) m_fatalf("Slot %d holds no picture", n);
            }
}

// Puts the show of `tl` with its pictures `read` (which it takes) in place
// of the show playing, whose pictures as read come back in `old`, and
// brings it to show time t, replaying from the first difference.
void put_in_place(const TlTimeline *tl, const std::vector<Bitmap *> &read, int32_t t, int fps,
                  PictureBytes &old) {
    // The state before the first difference is the same in both shows.
    bool changed[SLOT_COUNT] = {};
    old = std::move(pictures_read);
    old.resize(PICTURE_SLOTS);
    pictures_read.assign(PICTURE_SLOTS, {});
    for (int n = 0; n < PICTURE_SLOTS; n++) {
        // A picture read again unchanged shares what was kept of it.
        changed[n] = !same_picture(old[(size_t)n], read[(size_t)n]);
        pictures_read[(size_t)n] = changed[n] ? picture_bytes(read[(size_t)n]) : old[(size_t)n];
    }
    const std::vector<const Stage *> layers = layers_of(tl);
    std::vector<const Stage *> before;
    before.reserve((size_t)timeline_layer_count());
    for (int l = 0; l < timeline_layer_count(); l++) before.push_back(timeline_layer(l));
    int32_t change =
        timeline_first_change(before.data(), (int)before.size(), layers.data(), (int)layers.size(),
                              changed, track_installed(), tl ? &tl->track_set : nullptr, fps);

    // The new records, pictures and work bitmaps in place of the old ones.
    finish_current();
    free_slots();
    install(tl);
    for (int n = 0; n < PICTURE_SLOTS; n++) textures[n] = read[(size_t)n];
    prepare_slots();
    fx_reset_shared();

    // The snapshots before the difference stay; the replay starts there.
    seek_rebase(change == INT32_MAX ? INT64_MAX : seek_frames_before(change, fps), changed);
    seek_to(t);
}

// Puts the show of `tl`, with its pictures as they were read, back at t.
void put_back(const TlTimeline *tl, const PictureBytes &pictures, int32_t t, int fps) {
    std::vector<Bitmap *> read(PICTURE_SLOTS, nullptr);
    for (int n = 0; n < PICTURE_SLOTS; n++) read[(size_t)n] = picture_from(pictures[(size_t)n]);
    PictureBytes failed;
    put_in_place(tl, read, t, fps, failed);
    playing = tl;
}

} // namespace

void reload_init(const TlTimeline *tl) {
    pictures_read.assign(PICTURE_SLOTS, {});
    for (int n = 0; n < PICTURE_SLOTS; n++) pictures_read[(size_t)n] = picture_bytes(textures[n]);
    replaced = Replaced{};
    playing = tl;
    can_go_back = false;
}

bool reload_show(const TlTimeline *tl, int32_t t, int fps, std::string &error) {
    // 1. Every picture is read, and the records checked against them, before
    //    anything changes: a picture that cannot be read or does not fit
    //    leaves the show as it was. Fatal lines name the show time shown.
    std::vector<Bitmap *> read(PICTURE_SLOTS, nullptr);
    systemtime = t;
    if (!catching([&] { read_pictures(layers_of(tl), tl_picture_files(tl), read); }, t, error) ||
        !tl_check_read(tl, read, error)) {
        free_all(read);
        return false;
    }

    // 2. The new show in place, brought to t. A fatal error on the way (a
    //    record that cannot draw what it is given) puts the old show back:
    //    it drew up to t before, so it does again. The show it replaced stays
    //    the one to go back to.
    PictureBytes old;
    if (!catching([&] { put_in_place(tl, read, t, fps, old); }, t, error)) {
        put_back(playing, old, t, fps);
        return false;
    }
    replaced = Replaced{playing, std::move(old)};
    playing = tl;
    can_go_back = true;
    return true;
}

bool reload_draw(const std::function<void()> &draw, int fps, int32_t &back_at, std::string &error) {
    if (!can_go_back) {
        draw();
        return true;
    }
    if (catching(draw, -1, error)) return true;
    back_at = systemtime;
    Replaced back = std::move(replaced);
    replaced = Replaced{};
    can_go_back = false;
    put_back(back.tl, back.pictures, back_at, fps);
    return false;
}

const TlTimeline *reload_playing() {
    return playing;
}
