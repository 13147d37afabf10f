// skip_plan.cpp: the renders of a replay whose changes nothing reads.
#include "skip_plan.h"

#include "engine/fx_registry.h"
#include "engine/show.h"
#include "engine/stage.h"
#include "platform/m_slots.h"

#include <algorithm>
#include <bitset>

namespace {

// Part 2 n is slot n's pixels, 2 n + 1 its palette.
using Parts = std::bitset<2 * SLOT_COUNT>;

// What one record's init and renders touch, as parts of the slot table.
struct Use {
    // The render may be skipped only when always is false. kills holds the parts a render
    // overwrites in full, so what they held before no longer matters. init_reads holds the parts
    // the record's init reads.
    bool always;
    Parts reads, writes, kills, init_reads;
};

// Marks a frame's event for a layer that has no current record. In use_at it marks a layer whose
// current record has no Use computed yet.
constexpr uint32_t NONE = UINT32_MAX;

struct Event {
    uint32_t use = NONE;              // index into the uses
    bool init = false, draws = false; // init may run; render runs
    bool first = false;               // the record's first render in the replay
};

// Says whether a whole write really reaches every pixel of target. FX_COVERS_A_AREA compares areas
// in 64 bits: A at 40 x 30 and a target at 60 x 20 give 1200 == 1200, so the write counts as
// covering. A cover value not handled returns false, so that write kills nothing.
bool covers(FxCover cover, const Bitmap *target, const Bitmap *a) {
    switch (cover) {
    case FX_COVERS_ALL:
        return true;
    case FX_COVERS_A_AREA:
        return a && (int64_t)a->width * a->height == (int64_t)target->width * target->height;
    case FX_COVERS_FRAME:
        return target->width == 160 && target->height == 128;
    case FX_COVERS_BLOCKS:
        return target->width % 8 == 0 && target->height % 8 == 0;
    }
    return false;
}

// The parts named by FX_*_PIXELS / FX_*_PALETTE bits of a record.
Parts parts_of(const Stage &r, uint8_t bits) {
    // Slot k of the record (A, B, C) uses bit 2 k for its pixels and bit 2 k + 1 for its palette.
    // For example, slot_b = 5 with bit 2 set marks part 10.
    Parts p;
    const int32_t slots[3] = {r.slot_a, r.slot_b, r.slot_c};
    for (int k = 0; k < 3; k++) {
        int32_t n = slots[k];
        // Slots out of range, or with no texture loaded, contribute no parts.
        if (n < 0 || n >= SLOT_COUNT || !textures[n]) continue;
        if (bits >> (2 * k) & 1) p.set(2 * (size_t)n);
        // Direct-colour bitmaps have no palette: nothing to keep or read.
        if (bits >> (2 * k + 1) & 1 && textures[n]->palette) p.set(2 * (size_t)n + 1);
    }
    return p;
}

// Builds the Use of one record from its registry entry's FxFrameUse.
Use use_of(const Stage &r) {
    const FxEntry *e = fx_find_ops(r.init, r.render, r.done);
    Use u;
    // An effect that is not in the registry, or whose frame use is unknown, runs every frame. It
    // counts as reading and writing every part of its three slots, and it kills nothing.
    if (!e || e->frame.kind == FX_FRAME_UNKNOWN) {
        u.always = true;
        u.reads = u.writes = parts_of(r, FX_ALL_PARTS);
        u.init_reads = parts_of(r, FX_A_PIXELS | FX_A_PALETTE | FX_B_PIXELS | FX_B_PALETTE);
        return u;
    }
    const FxFrameUse &f = e->frame;
    // Only FX_FRAME_PURE renders may ever be left out.
    u.always = f.kind != FX_FRAME_PURE;
    u.reads = parts_of(r, f.reads);
    u.writes = parts_of(r, f.writes);
    u.init_reads = parts_of(r, f.init_reads);
    const int32_t slots[3] = {r.slot_a, r.slot_b, r.slot_c};
    const Bitmap *a = r.slot_a >= 0 && r.slot_a < SLOT_COUNT ? textures[r.slot_a] : nullptr;
    for (int k = 0; k < 3; k++) {
        int32_t n = slots[k];
        if (n < 0 || n >= SLOT_COUNT || !textures[n]) continue;
        // A part is killed only when it is both written and marked whole. Pixels must also pass
        // covers, and a palette only counts when the bitmap has one.
        uint8_t whole = f.whole & f.writes;
        if (whole >> (2 * k) & 1 && covers(f.cover, textures[n], a)) u.kills.set(2 * (size_t)n);
        if (whole >> (2 * k + 1) & 1 && textures[n]->palette) u.kills.set(2 * (size_t)n + 1);
    }
    return u;
}

} // namespace

void skip_plan(int64_t from, int64_t to, int fps, const std::vector<int64_t> &exact,
               std::vector<uint64_t> &skip) {
    // skip gets one zeroed mask per frame, so an empty range gives an empty plan with nothing
    // skipped.
    skip.assign(to > from ? (size_t)(to - from) : 0, 0);
    if (to <= from) return;
    // Stageline is null-terminated, and each layer's records end with one whose init_us is -1.
    int layers = 0;
    while (Stageline[layers]) layers++;

    // Forwards: the scheduler's walk, without drawing.
    std::vector<Stage *> cur(Stageline, Stageline + layers);
    std::vector<Use> uses;
    std::vector<uint32_t> use_at(layers, NONE); // the use of each layer's current record
    std::vector<const Stage *> drawn(layers, nullptr);
    // The events are laid out frame by frame, with the layers inside each frame. The event for
    // frame k and layer l is at (k - from) * layers + l.
    std::vector<Event> ev((size_t)(to - from) * layers);
    for (int64_t k = from; k < to; k++) {
        const int32_t t = show_time_at(k, fps);
        for (int l = 0; l < layers; l++) {
            Stage *rec = cur[l];
            // The layer has reached its terminating record and does nothing more.
            if (rec->init_us == -1) continue;
            // A layer moves on by at most one record per frame, as the scheduler does.
            if (t >= rec->end_us) {
                rec = ++cur[l];
                use_at[l] = NONE;
                if (rec->init_us == -1) continue;
            }
            // A Use is computed once for each record, and every frame of that record shares it.
            if (use_at[l] == NONE) {
                use_at[l] = (uint32_t)uses.size();
                uses.push_back(use_of(*rec));
            }
            Event &e = ev[(size_t)(k - from) * layers + l];
            e.use = use_at[l];
            e.init = t >= rec->init_us;
            e.draws = t >= rec->start_us;
            // A record's first render in the replay is never skipped.
            e.first = e.draws && drawn[l] != rec;
            if (e.draws) drawn[l] = rec;
        }
    }

    // Backwards: what is still read after each render.
    Parts live;
    // At the end of the replay every part is read.
    live.set();
    for (int64_t k = to - 1; k >= from; k--) {
        // exact is sorted, so binary_search works. When frame k + 1 must start from an exact
        // state, everything becomes live again.
        if (std::binary_search(exact.begin(), exact.end(), k + 1)) live.set();
        uint64_t mask = 0;
        // Layers are walked backwards, undoing the forward order within a frame.
        for (int l = layers - 1; l >= 0; l--) {
            const Event &e = ev[(size_t)(k - from) * layers + l];
            if (e.use == NONE) continue;
            const Use &u = uses[e.use];
            if (e.draws) {
                // Kills are removed before reads are added, so a render that reads and wholly
                // overwrites the same part keeps that part live.
                if (u.always || e.first || (u.writes & live).any()) {
                    live &= ~u.kills;
                    live |= u.reads;
                } else {
                    mask |= 1ull << l;
                }
            }
            // Init is handled after the render in this backward walk, so within a frame it comes
            // first. Its reads stay live even when the render is skipped.
            if (e.init) live |= u.init_reads;
        }
        skip[(size_t)(k - from)] = mask;
    }
}

// Only the current record of each layer in Stageline is looked at.
bool skip_frame_writes(int32_t t, uint64_t hidden, std::vector<bool> &parts) {
    parts.assign(2 * SLOT_COUNT, false);
    for (int l = 0; Stageline[l]; l++) {
        const Stage *rec = Stageline[l];
        if (rec->init_us == -1) continue;
        // A record that is ending, or that is past its init time with no handle, makes the answer
        // false. At that point parts may be partly filled.
        if (t >= rec->end_us || (t >= rec->init_us && !rec->handle)) return false;
        // Records that have not started yet, and hidden layers, add no writes.
        if (t < rec->start_us || (hidden >> l & 1)) continue;
        const Parts w = use_of(*rec).writes;
        for (size_t i = 0; i < w.size(); i++)
            if (w[i]) parts[i] = true;
    }
    return true;
}
