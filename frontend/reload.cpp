// reload.cpp: reading a new show's pictures, finding where it first differs
// from the show playing, installing it and replaying from there.
#include "reload.h"

#include "engine/fx_registry.h"
#include "engine/show.h"
#include "engine/stage.h"
#include "engine/timeline.h"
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
    throw ReloadFailed{std::string("Fatal Error: ") + message};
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
    if (tl)
        tl_install(*tl);
    else
        timeline_builtin();
}

// A picture as read (size, depth, pixels, palette), to tell which pictures a
// reload changes; empty for none.
std::vector<uint8_t> picture_bytes(const Bitmap *b) {
    if (!b) return {};
    const int32_t head[3] = {b->width, b->height, b->depth};
    size_t px = (size_t)b->width * (size_t)b->height * (b->depth == 8 ? 1 : 4);
    std::vector<uint8_t> out(sizeof head + px + (b->palette ? 1024 : 0));
    memcpy(out.data(), head, sizeof head);
    memcpy(out.data() + sizeof head, b->pixels, px);
    if (b->palette) memcpy(out.data() + sizeof head + px, b->palette, 1024);
    return out;
}

// The pictures of the show playing as they were read.
std::vector<std::vector<uint8_t>> &pictures_read = *new std::vector<std::vector<uint8_t>>;

std::vector<const Stage *> layers_of(const TlTimeline *tl) {
    std::vector<const Stage *> layers;
    if (tl)
        for (const std::vector<Stage> &l : tl->layers) layers.push_back(l.data());
    else
        for (int l = 0; l < BUILTIN_LAYERS; l++) layers.push_back(timeline_builtin_layer(l));
    return layers;
}

// Every picture the records name, read from `files` (an empty name: the
// slot's built-in picture); throws ReloadFailed (with the fatal hook set)
// when one cannot be.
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

// Which picture slots hold other pixels than the show playing read.
void note_changed_pictures(const std::vector<Bitmap *> &read, bool changed[SLOT_COUNT]) {
    if (pictures_read.empty()) pictures_read.assign(PICTURE_SLOTS, {});
    for (int n = 0; n < PICTURE_SLOTS; n++) {
        std::vector<uint8_t> now = picture_bytes(read[(size_t)n]);
        changed[n] = now != pictures_read[(size_t)n];
        pictures_read[(size_t)n] = std::move(now);
    }
}

} // namespace

void reload_init() {
    pictures_read.assign(PICTURE_SLOTS, {});
    for (int n = 0; n < PICTURE_SLOTS; n++) pictures_read[(size_t)n] = picture_bytes(textures[n]);
}

bool reload_show(const TlTimeline *tl, int32_t t, int fps, std::string &error) {
    // 1. Every picture is read before anything changes, so one that cannot be
    //    read leaves the show as it was.
    const std::vector<const Stage *> layers = layers_of(tl);
    const TlPictureFiles files = tl_picture_files(tl);
    std::vector<Bitmap *> read(PICTURE_SLOTS, nullptr);
    auto saved = m_fatal_hook;
    m_fatal_hook = throw_fatal;
    try {
        read_pictures(layers, files, read);
    } catch (const ReloadFailed &f) {
        m_fatal_hook = saved;
        for (Bitmap *b : read)
            if (b) m_freebitmap(b);
        error = f.message;
        return false;
    }
    m_fatal_hook = saved;

    // 2. The state before the first difference is the same in both shows.
    bool changed[SLOT_COUNT] = {};
    note_changed_pictures(read, changed);
    std::vector<const Stage *> old;
    old.reserve((size_t)timeline_layer_count());
    for (int l = 0; l < timeline_layer_count(); l++) old.push_back(timeline_layer(l));
    int32_t change =
        timeline_first_change(old.data(), (int)old.size(), layers.data(), (int)layers.size(),
                              changed, track_installed(), tl ? &tl->track_set : nullptr, fps);

    // 3. The new show in place of the old one.
    finish_current();
    free_slots();
    install(tl);
    for (int n = 0; n < PICTURE_SLOTS; n++) textures[n] = read[(size_t)n];
    prepare_slots();
    fx_reset_shared();

    // 4. The snapshots before the difference stay; the replay starts there.
    seek_rebase(change == INT32_MAX ? INT64_MAX : seek_frames_before(change, fps), changed);
    seek_to(t);
    return true;
}
