// seek.cpp: snapshots of the whole show state and the replay at the fixed step.
#include "seek.h"

#include "skip_plan.h"
#include "spill.h"

#include "engine/b_timing.h"
#include "engine/fx_registry.h"
#include "engine/show.h"
#include "engine/stage.h"
#include "platform/m_mem.h"
#include "platform/g_screen.h"
#include "platform/m_slots.h"

// The browser build has no LZ4 library: its snapshots go through our own packer.
#ifdef QV_NO_LZ4
#include "pack.h"
#else
#include <lz4.h>
#endif

#include <algorithm>
#include <cstring>
#include <map>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// One piece of state that changes while the show runs: a bitmap's pixels or
// palette, or a shared effect variable.
struct Region {
    void *ptr;
    size_t size;
    int key; // what it is: 2 n and 2 n + 1 for slot n's pixels and palette, then shared states
};

// Parts smaller than this are kept as they are.
constexpr size_t PACK_MIN = 256;
// Regions are stored in pieces of at most this size, so that comparing or
// putting aside a large bitmap never needs a plain copy of all of it.
constexpr size_t CHUNK_BYTES = 1u << 20;
// Plain copies (the last content stored, to tell what changed; parts left
// plain until idle time; the state put aside) are kept of regions of one
// piece, up to this many bytes in all; the pieces of larger regions are
// compared with their packed form and put aside packed.
constexpr size_t PLAIN_BYTES = 8u << 20;
// Plain parts packed by one call of seek_fill: about a millisecond.
constexpr size_t FILL_PACK_BYTES = 1u << 20;

size_t blob_bytes = 0;    // memory of all live blobs
size_t spilled_bytes = 0; // bytes in the spill file of the blobs that are not a base (Keep)

} // namespace

// A piece of state as stored: plain, packed, or packed in the spill file.
struct SeekPiece {
    std::vector<char> bytes; // empty when in the file
    size_t size = 0;         // bytes it stands for
    bool packed = false;
    int64_t spilled = -1; // place in the spill file
    size_t spilled_size = 0;
    bool base = false; // the state at show time 0 or a picture as read: outside the budget
    SeekPiece() = default;
    SeekPiece(const SeekPiece &) = delete;
    SeekPiece &operator=(const SeekPiece &) = delete;
    ~SeekPiece() {
        blob_bytes -= bytes.capacity() + sizeof(SeekPiece);
        if (spilled < 0) return;
        spill_drop(spilled);
        if (!base) spilled_bytes -= spilled_size;
    }
};

namespace {

using Blob = SeekPiece;
using BlobRef = std::shared_ptr<const Blob>;

struct Snapshot {
    std::vector<int32_t> cursor; // index of each layer's current record
    std::vector<uint8_t> inited; // its handle was made
    std::vector<BlobRef> states; // the state behind it, null for none
    std::vector<BlobRef> parts;  // one per piece of the regions
};

// A piece of a region: bytes [off, off + size) of region `region`.
struct Chunk {
    size_t region, off, size;
    bool plain; // among the first PLAIN_BYTES: kept plain where a copy is kept
};

// A whole show state put aside: plain copies of the plain pieces (quick to
// take and put back), the others packed.
struct Raw {
    Snapshot records; // cursors and inited only; parts: the packed pieces
    std::vector<std::vector<char>> states, regions;
    std::vector<uint8_t> kept; // per piece: put aside (all of them but for a frame's own)
};

struct Seek {
    int fps = 60;
    std::vector<Stage *> first; // each layer's first record
    std::vector<Region> regions;
    std::vector<Chunk> chunks;
    std::vector<char> scratch; // a piece unpacked to compare it
    // The content of each piece as last stored (plain pieces only), and its
    // blob, so that an unchanged part is shared instead of stored again.
    std::vector<std::vector<char>> last_raw;
    std::vector<BlobRef> last_blob;
    std::vector<std::weak_ptr<const Blob>> pending; // parts to pack in idle time
    std::map<int64_t, Snapshot> snaps;              // by grid frame
    // A whole state kept raw for a moment: the live state while a frame with
    // hidden layers or a slice of the fill runs, and the fill's grid state
    // between its slices.
    Raw held, fill;
    int64_t fill_k = -1;      // grid frame of `fill`, -1: none
    bool fill_allowed = true; // states_known()
    int64_t interval = SEEK_INTERVAL_FRAMES;
    int64_t grid_k = -1;
    int64_t replayed = 0;
    bool snapshots = true; // false: none, not even at show time 0 (a render going forward)
};

Seek sk;

int32_t grid_time(int64_t k) {
    return show_time_at(k, sk.fps);
}

// Packs `n` bytes at `src` into a buffer used again each time (valid until
// the next call); returns their packed size.
size_t compress_scratch(const void *src, size_t n, const char *&out) {
    static std::vector<char> tmp;
#ifdef QV_NO_LZ4
    tmp.resize(pk_bound(n));
    size_t got = pk_pack((const uint8_t *)src, n, (uint8_t *)tmp.data());
#else
    tmp.resize((size_t)LZ4_compressBound((int)n));
    int got = LZ4_compress_default((const char *)src, tmp.data(), (int)n, (int)tmp.size());
    if (got <= 0) m_fatalerror("Snapshot compression failed");
#endif
    out = tmp.data();
    return (size_t)got;
}

// The packed form of `n` bytes at `src`.
std::vector<char> compress(const void *src, size_t n) {
    const char *packed;
    size_t got = compress_scratch(src, n, packed);
    return std::vector<char>(packed, packed + got);
}

// How a part is kept. PACKED: packed in memory. LATER: a plain copy for now,
// packed in idle time (the snapshot at show time 0 is taken before the first
// frame, where packing every picture would delay it). A piece of a bitmap
// larger than the plain pieces goes to the spill file: BASE for the state at
// show time 0 and the pictures as read, which every seek back or reload may
// need and which therefore stay outside the budget; SPILLED for the others,
// which count in it as they would in memory.
enum Keep { PACKED, LATER, SPILLED, BASE };

BlobRef pack(const void *src, size_t n, Keep keep = PACKED) {
    auto b = std::make_shared<Blob>();
    Blob &blob = const_cast<Blob &>(*b);
    blob.size = n;
    if (n < PACK_MIN || keep == LATER) {
        blob.bytes.assign((const char *)src, (const char *)src + n);
        if (n >= PACK_MIN) sk.pending.push_back(b);
    } else {
        blob.packed = true;
        const char *packed;
        const size_t size = compress_scratch(src, n, packed);
        if (keep == SPILLED || keep == BASE) blob.spilled = spill_put(packed, size);
        if (blob.spilled >= 0) {
            blob.spilled_size = size;
            blob.base = keep == BASE;
            if (!blob.base) spilled_bytes += size;
        } else {
            blob.bytes.assign(packed, packed + size);
        }
    }
    blob_bytes += blob.bytes.capacity() + sizeof(Blob);
    return b;
}

// Packs the parts left plain by pack(..., LATER), until at least `budget`
// bytes were packed; returns whether any are left. A part that is also the
// last stored copy of its region hands its plain bytes over as that copy.
bool pack_pending(size_t budget) {
    size_t done = 0;
    while (!sk.pending.empty() && done < budget) {
        BlobRef b = sk.pending.back().lock();
        sk.pending.pop_back();
        if (!b || b->packed) continue; // dropped with its snapshot meanwhile
        Blob &blob = const_cast<Blob &>(*b);
        std::vector<char> packed = compress(blob.bytes.data(), blob.bytes.size());
        done += blob.bytes.size();
        blob_bytes -= blob.bytes.capacity();
        for (size_t i = 0; i < sk.last_blob.size(); i++)
            if (sk.last_blob[i] == b && sk.last_raw[i].empty() && sk.chunks[i].plain) {
                sk.last_raw[i] = std::move(blob.bytes);
                break;
            }
        blob.bytes = std::move(packed);
        blob.packed = true;
        blob_bytes += blob.bytes.capacity();
    }
    return !sk.pending.empty();
}

// Packed bytes back into exactly n bytes at dst.
void decompress(const std::vector<char> &packed, void *dst, size_t n) {
#ifdef QV_NO_LZ4
    bool ok = pk_unpack((const uint8_t *)packed.data(), packed.size(), (uint8_t *)dst, n);
#else
    bool ok = LZ4_decompress_safe(packed.data(), (char *)dst, (int)packed.size(), (int)n) == (int)n;
#endif
    if (!ok) m_fatalerror("Snapshot restore failed");
}

void unpack(const Blob &b, void *dst, size_t n) {
    if (b.spilled >= 0) {
        static std::vector<char> read;
        read.resize(b.spilled_size);
        spill_get(b.spilled, read.data(), read.size());
        decompress(read, dst, n);
    } else if (b.packed) {
        decompress(b.bytes, dst, n);
    } else {
        memcpy(dst, b.bytes.data(), n);
    }
}

void add_bitmap(int slot, const Bitmap *b) {
    if (!b) return;
    size_t px = (size_t)b->width * (size_t)b->height * (b->depth == 8 ? 1 : 4);
    sk.regions.push_back({b->pixels, px, 2 * slot});
    if (b->palette) sk.regions.push_back({b->palette, 1024, 2 * slot + 1});
}

// Every bitmap a record names and the state the effects share.
void collect_regions() {
    sk.regions.clear();
    bool named[SLOT_COUNT] = {};
    named[SLOT_FRAME_BUFFER] = true;
    for (int l = 0; Stageline[l]; l++)
        for (const Stage *s = Stageline[l]; s->init_us != -1; s++)
            for (int32_t slot : {s->slot_a, s->slot_b, s->slot_c})
                if (slot >= 0 && slot < SLOT_COUNT) named[slot] = true;
    for (int n = 0; n < SLOT_COUNT; n++)
        if (named[n]) add_bitmap(n, textures[n]);
    for (int i = 0; i < fx_shared_count; i++)
        sk.regions.push_back({fx_shared[i].data, fx_shared[i].size, 2 * SLOT_COUNT + i});
    sk.chunks.clear();
    size_t plain = 0;
    for (size_t r = 0; r < sk.regions.size(); r++) {
        const size_t size = sk.regions[r].size;
        if (size <= CHUNK_BYTES && plain + size <= PLAIN_BYTES) {
            plain += size;
            sk.chunks.push_back({r, 0, size, true});
            continue;
        }
        for (size_t off = 0; off < size || off == 0; off += CHUNK_BYTES)
            sk.chunks.push_back({r, off, std::min(CHUNK_BYTES, size - off), false});
    }
}

char *chunk_ptr(const Chunk &c) {
    return (char *)sk.regions[c.region].ptr + c.off;
}

// Whether blob b holds the n bytes at p.
bool same(const Blob &b, const void *p, size_t n) {
    if (!b.packed) return memcmp(b.bytes.data(), p, n) == 0;
    sk.scratch.resize(CHUNK_BYTES);
    unpack(b, sk.scratch.data(), n);
    return memcmp(sk.scratch.data(), p, n) == 0;
}

// Every record's effect is in the registry, which gives the size of its
// state: only then does putting the state back undo a replay run behind the
// show (an effect outside it, a test's, may keep state of its own).
bool states_known() {
    for (int l = 0; Stageline[l]; l++)
        for (const Stage *s = Stageline[l]; s->init_us != -1; s++)
            if (!fx_find_ops(s->init, s->render, s->done)) return false;
    return true;
}

// Bytes of state behind the handle of a layer's current record (0: none).
size_t state_size(const Stage *r) {
    if (r->init_us == -1 || !r->handle) return 0;
    const FxEntry *e = fx_find_ops(r->init, r->render, r->done);
    return e ? e->state_size : 0;
}

size_t held_bytes() {
    size_t n = blob_bytes + spilled_bytes + sk.snaps.size() * sizeof(Snapshot);
    for (const auto &r : sk.last_raw) n += r.capacity();
    for (const auto &[k, s] : sk.snaps)
        n += s.cursor.capacity() * 4 + s.inited.capacity() +
             (s.parts.capacity() + s.states.capacity()) * sizeof(BlobRef);
    return n;
}

// Past the budget the interval doubles and the snapshots between go.
void keep_budget() {
    while (held_bytes() > SEEK_BUDGET_BYTES && sk.snaps.size() > 1) {
        sk.interval *= 2;
        for (auto it = sk.snaps.begin(); it != sk.snaps.end();)
            it = it->first % sk.interval ? sk.snaps.erase(it) : std::next(it);
    }
}

// `later`: see pack(); otherwise parts still plain are packed first, so
// the plain copies never outlive the first snapshot after them.
void take(int64_t k, bool later = false) {
    if (!sk.snapshots) return;
    if (!later) pack_pending(SIZE_MAX);
    Snapshot s;
    size_t layers = sk.first.size();
    for (size_t l = 0; l < layers; l++) {
        const Stage *cur = Stageline[l];
        s.cursor.push_back((int32_t)(cur - sk.first[l]));
        s.inited.push_back(cur->init_us != -1 && cur->handle != nullptr);
        size_t n = state_size(cur);
        s.states.push_back(n ? pack(cur->handle, n) : nullptr);
    }
    sk.last_raw.resize(sk.chunks.size());
    sk.last_blob.resize(sk.chunks.size());
    for (size_t i = 0; i < sk.chunks.size(); i++) {
        const Chunk &c = sk.chunks[i];
        const char *p = chunk_ptr(c);
        std::vector<char> &last = sk.last_raw[i];
        if (!c.plain) {
            // No plain copy: compared with its packed form.
            if (!sk.last_blob[i] || !same(*sk.last_blob[i], p, c.size))
                sk.last_blob[i] = pack(p, c.size, k == 0 ? BASE : SPILLED);
        } else {
            // A part still plain is its own last copy.
            const std::vector<char> &was =
                last.empty() && sk.last_blob[i] ? sk.last_blob[i]->bytes : last;
            if (!sk.last_blob[i] || memcmp(was.data(), p, c.size) != 0) {
                sk.last_blob[i] = pack(p, c.size, later ? LATER : PACKED);
                if (later && c.size >= PACK_MIN)
                    std::vector<char>().swap(last);
                else
                    last.assign(p, p + c.size);
            }
        }
        s.parts.push_back(sk.last_blob[i]);
    }
    sk.snaps[k] = std::move(s);
    keep_budget();
}

// `states` holds the record states to write back (a snapshot's packed
// blobs, or raw copies when `raw` is given).
void restore_records(const Snapshot &s, const std::vector<std::vector<char>> *raw) {
    // A layer whose current record differs finishes the live one and makes
    // the snapshot's anew; then every record's state is written back. Init
    // may draw or move shared state: the bitmaps and shared variables
    // written back afterwards overwrite all of that.
    for (size_t l = 0; l < sk.first.size(); l++) {
        Stage *cur = Stageline[l];
        bool inited = cur->init_us != -1 && cur->handle != nullptr;
        if (cur - sk.first[l] != s.cursor[l] || inited != (bool)s.inited[l]) {
            if (inited) cur->done(cur->handle);
            for (Stage *r = sk.first[l];; r++) {
                r->handle = nullptr;
                if (r->init_us == -1) break;
            }
            cur = sk.first[l] + s.cursor[l];
            Stageline[l] = cur;
            if (s.inited[l])
                cur->handle = cur->init(cur->params, get_slot(cur->slot_a), get_slot(cur->slot_b),
                                        cur->end_us - cur->start_us);
        }
        size_t n = state_size(cur);
        if (!n) continue;
        if (raw)
            memcpy(cur->handle, (*raw)[l].data(), n);
        else if (s.states[l])
            unpack(*s.states[l], cur->handle, n);
    }
}

void restore(int64_t k, const Snapshot &s) {
    restore_records(s, nullptr);
    for (size_t i = 0; i < sk.chunks.size(); i++)
        unpack(*s.parts[i], chunk_ptr(sk.chunks[i]), sk.chunks[i].size);
    sk.grid_k = k;
}

// Copies the whole state as it is now into `r`: the plain pieces as they
// are, the others packed (shared with the last stored where unchanged).
// With `only` (bit 2 n: slot n's pixels, 2 n + 1 its palette), the pieces of
// the bitmaps not marked are left out; shared states are always kept.
void keep_raw(Raw &r, const std::vector<bool> *only = nullptr) {
    r.records.cursor.clear();
    r.records.inited.clear();
    r.states.resize(sk.first.size());
    for (size_t l = 0; l < sk.first.size(); l++) {
        const Stage *cur = Stageline[l];
        r.records.cursor.push_back((int32_t)(cur - sk.first[l]));
        r.records.inited.push_back(cur->init_us != -1 && cur->handle != nullptr);
        size_t n = state_size(cur);
        r.states[l].assign((const char *)cur->handle, (const char *)cur->handle + n);
    }
    r.regions.resize(sk.chunks.size());
    r.records.parts.assign(sk.chunks.size(), nullptr);
    r.kept.assign(sk.chunks.size(), 1);
    for (size_t i = 0; i < sk.chunks.size(); i++) {
        const Chunk &c = sk.chunks[i];
        const char *p = chunk_ptr(c);
        const size_t key = (size_t)sk.regions[c.region].key;
        if (only && key < only->size() && !(*only)[key]) {
            r.kept[i] = 0;
            std::vector<char>().swap(r.regions[i]);
        } else if (c.plain) {
            r.regions[i].assign(p, p + c.size);
        } else {
            std::vector<char>().swap(r.regions[i]);
            const BlobRef &last = i < sk.last_blob.size() ? sk.last_blob[i] : nullptr;
            r.records.parts[i] = last && same(*last, p, c.size) ? last : pack(p, c.size, SPILLED);
        }
    }
}

void put_raw(const Raw &r) {
    restore_records(r.records, &r.states);
    for (size_t i = 0; i < sk.chunks.size(); i++) {
        if (!r.kept[i]) continue;
        if (sk.chunks[i].plain)
            memcpy(chunk_ptr(sk.chunks[i]), r.regions[i].data(), sk.chunks[i].size);
        else
            unpack(*r.records.parts[i], chunk_ptr(sk.chunks[i]), sk.chunks[i].size);
    }
}

// Lets go of what a Raw holds.
void drop_raw(Raw &r) {
    r = Raw();
}

// Whether every piece is plain: a state small enough to put aside plainly.
bool all_plain() {
    return std::all_of(sk.chunks.begin(), sk.chunks.end(), [](const Chunk &c) { return c.plain; });
}

// Whether replay() takes the snapshot due at grid frame k on its way to
// `to`: all of them when `dense`, otherwise every SEEK_SPARSE_INTERVALS-th
// and the last one before `to`.
bool takes(int64_t k, int64_t to, bool dense) {
    if (k % sk.interval != 0 || sk.snaps.count(k)) return false;
    return dense || k % (sk.interval * SEEK_SPARSE_INTERVALS) == 0 || to - k < sk.interval;
}

// Runs grid frames from the current one (on the grid) up to `to`, unseen,
// taking the snapshots that fall due on the way (see takes()). The renders
// whose output nothing reads before it is overwritten are left out
// (skip_plan.h): the state is exact at `to` and at every snapshot taken.
void replay(int64_t to, bool progress, bool dense) {
    const int64_t from = sk.grid_k;
    std::vector<int64_t> exact;
    if (sk.snapshots)
        for (int64_t k = (from / sk.interval + 1) * sk.interval; k < to; k += sk.interval)
            if (takes(k, to, dense)) exact.push_back(k);
    std::vector<uint64_t> skip;
    skip_plan(from, to, sk.fps, exact, skip);
    for (int64_t k = from; k < to; k++) {
        if (progress && seek_progress && (k - from) % SEEK_PROGRESS_FRAMES == 0)
            seek_progress(k - from, to - from);
        if (takes(k, to, dense)) take(k);
        int32_t tk = grid_time(k);
        systemtime = tk;
        show_hidden_layers = skip[(size_t)(k - from)];
        show_schedule(tk);
        show_hidden_layers = 0;
        sk.grid_k = k + 1;
    }
    if (takes(to, to, true)) take(to);
}

} // namespace

void (*seek_progress)(int64_t done, int64_t total) = nullptr;

int64_t seek_frames_before(int32_t t, int fps) {
    if (t <= 0) return 0;
    return ((int64_t)t * fps + 999999) / 1000000;
}

void seek_init(int fps, bool snapshots) {
    sk.snaps.clear();
    sk.last_raw.clear();
    sk.last_blob.clear();
    sk.fps = fps;
    sk.interval = SEEK_INTERVAL_FRAMES;
    sk.first.clear();
    for (int l = 0; Stageline[l]; l++) sk.first.push_back(Stageline[l]);
    collect_regions();
    sk.grid_k = 0;
    sk.fill_k = -1;
    sk.fill_allowed = states_known() && all_plain();
    sk.replayed = 0;
    // A render that only goes forward never restores: packing every picture
    // here would only delay its first frame.
    sk.snapshots = snapshots;
    sk.pending.clear();
    take(0, true);
}

SeekPacked seek_initial(const void *p, size_t n) {
    // On grid frame 0 the state is the snapshot's there, whatever came before.
    if (!sk.snapshots || sk.grid_k != 0) return {};
    const Snapshot &s = sk.snaps.at(0);
    SeekPacked out;
    for (size_t i = 0; i < sk.chunks.size(); i++) {
        const Chunk &c = sk.chunks[i];
        const Region &r = sk.regions[c.region];
        if (r.ptr != p || r.size != n) continue;
        if (c.plain) return {};
        out.push_back(s.parts[i]);
    }
    return out;
}

void seek_rebase(int64_t keep, const bool *fresh) {
    std::vector<Region> old;
    old.swap(sk.regions);
    // The first piece of each old region (pieces are cut alike from equal sizes).
    std::vector<size_t> old_first(old.size());
    for (size_t i = 0, at = 0; i < old.size(); i++) {
        old_first[i] = at;
        at += std::max<size_t>(1, (old[i].size + CHUNK_BYTES - 1) / CHUNK_BYTES);
    }
    collect_regions();
    sk.first.clear();
    for (int l = 0; Stageline[l]; l++) sk.first.push_back(Stageline[l]);
    const size_t layers = sk.first.size();
    // Each new region's part: the old one where it is the same bitmap or
    // state, else its content now, as prepared, packed once for all.
    std::map<int, size_t> old_at;
    for (size_t i = 0; i < old.size(); i++) old_at[old[i].key] = i;
    std::vector<long> from(sk.chunks.size(), -1);
    std::vector<BlobRef> now(sk.chunks.size());
    for (size_t i = 0; i < sk.chunks.size(); i++) {
        const Chunk &c = sk.chunks[i];
        const Region &r = sk.regions[c.region];
        auto it = old_at.find(r.key);
        bool same = it != old_at.end() && old[it->second].size == r.size &&
                    !(r.key < 2 * SLOT_COUNT && fresh[r.key / 2]);
        if (same)
            from[i] = (long)(old_first[it->second] + c.off / CHUNK_BYTES);
        else
            now[i] = pack(chunk_ptr(c), c.size, c.plain ? PACKED : BASE);
    }
    sk.snaps.erase(sk.snaps.upper_bound(keep), sk.snaps.end());
    for (auto &[k, s] : sk.snaps) {
        std::vector<BlobRef> parts(sk.chunks.size());
        for (size_t i = 0; i < parts.size(); i++)
            parts[i] = from[i] >= 0 ? s.parts[(size_t)from[i]] : now[i];
        s.parts = std::move(parts);
        // Layers added since are still on their first record, untouched.
        s.cursor.resize(layers, 0);
        s.inited.resize(layers, 0);
        s.states.resize(layers);
    }
    sk.last_raw.clear();
    sk.last_blob.clear();
    sk.grid_k = -1;
    sk.fill_k = -1;
    drop_raw(sk.fill);
    sk.fill_allowed = states_known() && all_plain();
}

void seek_shutdown() {
    sk = Seek();
}

void seek_left_grid() {
    sk.grid_k = -1;
}

int64_t seek_grid_frame() {
    return sk.grid_k;
}

void seek_to(int32_t t) {
    int64_t target = seek_frames_before(t, sk.fps);
    auto it = sk.snaps.upper_bound(target);
    // With snapshots the one at 0 is always there; without, the show only
    // goes forward from where it is.
    bool ahead = sk.grid_k >= 0 && sk.grid_k <= target &&
                 (it == sk.snaps.begin() || sk.grid_k >= std::prev(it)->first);
    if (!ahead) {
        if (it == sk.snaps.begin()) m_fatalerror("Seek backwards without snapshots");
        --it;
        restore(it->first, it->second);
    }
    sk.replayed = target - sk.grid_k;
    replay(target, true, false);
}

int64_t seek_fill(int32_t t, int64_t max_frames) {
    if (!sk.snapshots || max_frames <= 0) return 0;
    pack_pending(FILL_PACK_BYTES);
    if (!sk.fill_allowed) return 0;
    int64_t target = seek_frames_before(t, sk.fps);
    auto it = sk.snaps.upper_bound(target);
    --it;
    if (it->first + sk.interval > target || sk.fill_k == target) return 0; // nothing due yet
    // The replay runs in the show's own bitmaps and records, so the state on
    // screen is put aside, and the report's timings leave the replay out.
    TimingEntry timings[TIMING_ROWS];
    memcpy(timings, timing_table, sizeof timings);
    const int64_t live_k = sk.grid_k;
    const int32_t live_time = systemtime;
    keep_raw(sk.held);
    if (sk.fill_k >= it->first && sk.fill_k <= target) {
        put_raw(sk.fill);
        sk.grid_k = sk.fill_k;
    } else {
        restore(it->first, it->second);
    }
    const int64_t from = sk.grid_k;
    const int64_t to = std::min(target, from + max_frames);
    replay(to, false, true);
    // The next slice goes on from here, or from the snapshot just taken.
    if (sk.snaps.count(to)) {
        sk.fill_k = -1;
    } else {
        keep_raw(sk.fill);
        sk.fill_k = to;
    }
    put_raw(sk.held);
    sk.grid_k = live_k;
    systemtime = live_time;
    memcpy(timing_table, timings, sizeof timings);
    return to - from;
}

namespace {
// The work bitmap the one layer left visible draws into, when that is not
// the frame buffer (a warp's 197, the 3D plane's 188): what the layer made,
// which the frame buffer alone would not show. Null otherwise.
const Bitmap *solo_target(uint64_t hidden) {
    int shown = -1;
    for (int l = 0; Stageline[l]; l++) {
        if (hidden >> l & 1) continue;
        if (shown >= 0) return nullptr;
        shown = l;
    }
    if (shown < 0 || Stageline[shown]->init_us == -1) return nullptr;
    int32_t c = Stageline[shown]->slot_c;
    if (c < PICTURE_SLOTS || c >= SLOT_COUNT || c == SLOT_FRAME_BUFFER) return nullptr;
    return textures[c];
}

// A bitmap as a frame to present: depth 18 as it is, depth 8 through its
// palette, centred on black when narrower or lower than the frame.
void present_bitmap(const Bitmap &b) {
    static uint32_t frame[160 * 128];
    memset(frame, 0, sizeof frame);
    const int w = std::min(b.width, 160), h = std::min(b.height, 128);
    const int x0 = (160 - w) / 2, y0 = (128 - h) / 2;
    const uint32_t *pal = (const uint32_t *)b.palette;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const size_t at = (size_t)y * (size_t)b.width + (size_t)x;
            uint32_t v;
            if (b.depth == 8)
                v = pal[b.pixels[at]];
            else
                memcpy(&v, b.pixels + at * 4, 4);
            frame[(y0 + y) * 160 + x0 + x] = v;
        }
    g_update((const uint8_t *)frame);
}

// Draws the frame at t without the hidden layers (showing the work bitmap
// of a soloed layer that draws into one), then puts the state back and runs
// the frame with every layer, unseen. Only the bitmaps that frame may write
// are put aside, when no record ends or starts in it: a large picture the
// frame only reads costs nothing.
void frame_hiding(int32_t t, uint64_t hidden) {
    static std::vector<bool> writes;
    keep_raw(sk.held, skip_frame_writes(t, hidden, writes) ? &writes : nullptr);
    show_hidden_layers = hidden;
    show_frame(t, false);
    show_hidden_layers = 0;
    const Bitmap *solo = solo_target(hidden);
    if (solo)
        present_bitmap(*solo);
    else
        g_update(textures[SLOT_FRAME_BUFFER]->pixels);
    int64_t k = sk.grid_k;
    put_raw(sk.held);
    sk.held.records.parts.clear(); // packed pieces: not kept between frames
    sk.grid_k = k;
    show_schedule(t);
}
} // namespace

void seek_frame(int32_t t, uint64_t hidden, bool present) {
    bool on_grid = sk.grid_k >= 0 && t == grid_time(sk.grid_k);
    if (on_grid && sk.grid_k % sk.interval == 0 && !sk.snaps.count(sk.grid_k)) take(sk.grid_k);
    if (hidden)
        frame_hiding(t, hidden);
    else
        show_frame(t, present);
    sk.grid_k = on_grid ? sk.grid_k + 1 : -1;
}

SeekStats seek_stats() {
    size_t copies = 0;
    for (const Raw *r : {&sk.held, &sk.fill}) {
        for (const auto &v : r->regions) copies += v.capacity();
        for (const auto &v : r->states) copies += v.capacity();
        for (const auto &b : r->records.parts)
            if (b) copies += b->bytes.capacity();
    }
    return {held_bytes(), (int)sk.snaps.size(), sk.interval, sk.replayed, copies, spill_bytes()};
}

SeekPacked seek_pack(const void *p, size_t n) {
    SeekPacked out;
    for (size_t off = 0; off < n; off += CHUNK_BYTES)
        out.push_back(pack((const char *)p + off, std::min(CHUNK_BYTES, n - off), BASE));
    return out;
}

void seek_unpack(const SeekPacked &packed, void *dst, size_t n) {
    for (size_t i = 0; i < packed.size(); i++) {
        size_t off = i * CHUNK_BYTES;
        unpack(*packed[i], (char *)dst + off, std::min(CHUNK_BYTES, n - off));
    }
}

bool seek_same(const SeekPacked &packed, const void *p, size_t n) {
    if (packed.size() != (n + CHUNK_BYTES - 1) / CHUNK_BYTES) return false;
    for (size_t i = 0; i < packed.size(); i++) {
        size_t off = i * CHUNK_BYTES, size = std::min(CHUNK_BYTES, n - off);
        if (packed[i]->size != size || !same(*packed[i], (const char *)p + off, size)) return false;
    }
    return true;
}
