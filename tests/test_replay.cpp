// test_replay.cpp: the replay that leaves out renders nobody sees. Each
// effect does what its frame use says (it reads nothing else, changes
// nothing else, and what it overwrites whole does not depend on what was
// there); seeks in the built-in show and in random timelines over every
// effect land on the whole state an uninterrupted render has at that time.
#include "fx_blocks.h"
#include "qv_run.h"
#include "qv_test.h"

#include "engine/fx_registry.h"
#include "engine/show.h"
#include "engine/timeline.h"
#include "frontend/seek.h"
#include "frontend/tl_check.h"
#include "frontend/tl_file.h"
#include "frontend/tl_parse.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// ---- each effect against its frame use ----

struct Shape {
    // A depth of 8 is a palette picture and 18 is direct colour (four bytes per pixel); `run`
    // allocates a bitmap only when depth is nonzero.
    int w = 0, h = 0, depth = 0; // depth 0: no bitmap
};

// An effect name, resolved with `fx_find` in the test, plus the shapes given to A, B and C;
// several fixtures share a name so each depth an effect takes is covered.
struct Fixture {
    const char *effect;
    Shape a, b, c;
};

// P8W and D18 are 160x128, the only size `whole` accepts for FX_COVERS_FRAME; all sides here are
// multiples of 8, so FX_COVERS_BLOCKS holds for each of them.
constexpr Shape P8{128, 128, 8}, P8W{160, 128, 8}, BIG8{256, 256, 8}, TALL8{160, 256, 8};
constexpr Shape D18{160, 128, 18}, D18S{128, 128, 18}, NO{};

// Every effect with bitmaps of each depth it takes.
const Fixture fixtures[] = {
    {"bgzoom", P8, P8, D18},      {"rotozoom", P8, NO, D18},    {"rotozoom", P8, NO, P8},
    {"rotozoom", D18S, NO, D18S}, {"twirl", BIG8, NO, D18},     {"twirl", BIG8, NO, P8W},
    {"wave", BIG8, NO, D18},      {"ripple", BIG8, NO, D18},    {"addclamp", D18, D18, D18},
    {"subwrap", D18, D18, D18},   {"blur", D18, NO, D18},       {"fademask", P8W, D18, D18},
    {"fademask", D18, D18, D18},  {"paladjust", P8, NO, NO},    {"xscroll", TALL8, TALL8, D18},
    {"copyadd", P8, NO, D18},     {"copyadd", D18S, NO, D18},   {"copyadd", P8, NO, P8W},
    {"copycon", P8, NO, D18},     {"copycon", D18S, NO, D18},   {"copycon", P8, NO, P8W},
    {"copytrans", P8, NO, D18},   {"clear", D18, NO, NO},       {"clear", P8, NO, NO},
    {"plane3d", BIG8, NO, P8W},   {"plane3d", BIG8, NO, D18},   {"swarm", NO, NO, D18},
    {"xfade", P8, P8, D18S},      {"xfade", D18, D18, D18},     {"zoom", P8, NO, D18},
    {"zoom", P8, NO, P8W},        {"dummy", P8, NO, D18S},      {"dummy", P8, NO, P8},
    {"dummy", D18, NO, D18},      {"addwrap", D18, D18, D18},   {"subclamp", D18, D18, D18},
    {"mix25", D18S, D18S, D18S},  {"mix50", D18, D18, D18},     {"shademask", NO, NO, P8W},
    {"edgedet", D18, NO, D18},    {"stripeblur", D18, NO, D18}, {"rain", P8W, NO, D18},
};

// Pixels and palette components 0..63 (byte 0 of direct-colour pixels 0).
void fill(uint8_t *p, size_t n, bool words, uint32_t seed) {
    // A fresh generator per seed makes each fill reproducible, so the base run and a run with one
    // part changed differ only in that part; `rng() & 63` keeps values in 0..63, and with `words`
    // byte 0 of every four is 0.
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; i++) p[i] = (uint8_t)(words && i % 4 == 0 ? 0 : rng() & 63);
}

// Part i: bitmap i / 2, its pixels (even i) or palette (odd i); empty when missing.
struct Parts {
    // The index p is the same bit position the FxFrameUse masks (`reads`, `writes`, `whole`,
    // `init_reads`) use, and the index into PART_NAMES.
    std::vector<uint8_t> bytes[6];
};

// `n` is zeroed first so a missing bitmap or palette reports zero bytes; a palette is 1024 bytes
// (256 entries of 4), pixels are width times height, times 4 at depth 18.
uint8_t *part_ptr(Bitmap *b, int i, size_t &n) {
    n = 0;
    if (!b) return nullptr;
    if (i % 2) {
        if (!b->palette) return nullptr;
        n = 1024;
        return b->palette;
    }
    n = (size_t)b->width * b->height * (b->depth == 18 ? 4 : 1);
    return b->pixels;
}

// The bytes are copied, so later changes to the bitmaps leave the snapshot alone; a missing part
// stays an empty vector, which the test skips.
Parts parts_of(Bitmap *const bm[3]) {
    Parts p;
    for (int i = 0; i < 6; i++) {
        size_t n;
        uint8_t *ptr = part_ptr(bm[i / 2], i, n);
        if (ptr) p.bytes[i].assign(ptr, ptr + n);
    }
    return p;
}

// Snapshots at three points: right after init, just before render (after any late change), and
// right after render.
struct Outcome {
    Parts after_init, before, after;
    std::vector<uint8_t> state_init, state_before, state_after, shared_init, shared_before,
        shared_after;
};

// All `fx_shared` entries concatenated in index order, so a change in any entry changes the
// vector.
std::vector<uint8_t> shared_bytes() {
    std::vector<uint8_t> out;
    for (int i = 0; i < fx_shared_count; i++)
        out.insert(out.end(), (const uint8_t *)fx_shared[i].data,
                   (const uint8_t *)fx_shared[i].data + fx_shared[i].size);
    return out;
}

// One record of the effect on fresh bitmaps, one frame at `t` of a 3 s
// record; part `changed` (-1: none) filled otherwise, before init or after it.
Outcome run(const FxEntry *e, const Fixture &f, int32_t t, int changed, bool before_init) {
    // Resetting first makes every run start from the same shared state; otherwise a run would see
    // what the previous one left and base and changed runs could differ for no reason of their
    // own.
    fx_reset_shared();
    Bitmap *bm[3] = {};
    const Shape shapes[3] = {f.a, f.b, f.c};
    for (int k = 0; k < 3; k++) {
        if (!shapes[k].depth) continue;
        bm[k] = m_allocbitmap(shapes[k].w, shapes[k].h, shapes[k].depth);
    }
    // Palettes (odd i) and direct-colour pixels get byte 0 of each word zeroed; 8-bit pixel planes
    // are filled with every byte random.
    auto fill_part = [&](int i, uint32_t seed) {
        size_t n;
        uint8_t *p = part_ptr(bm[i / 2], i, n);
        if (p) fill(p, n, i % 2 || bm[i / 2]->depth == 18, seed);
    };
    // Base content uses seeds 100..105; a changed part uses 900 plus its index, so its bytes
    // differ from the base.
    for (int i = 0; i < 6; i++) fill_part(i, 100 + i);
    // The palette as loaded stays what it was: only the palette changes.
    for (Bitmap *b : bm)
        if (b && b->palette) memcpy(b->master_palette, b->palette, 1024);
    // Changing the part before init tests what init reads (`init_reads`); changing it at 629
    // instead tests what render reads.
    if (changed >= 0 && before_init) fill_part(changed, 900 + changed);
    std::vector<uint8_t> block = fx_test_block(e);
    const int32_t duration = 3000000;
    // Init is given A and B only; C is first seen by render.
    void *h = e->init(block.empty() ? nullptr : block.data(), bm[0], bm[1], duration);
    // The handle is read as `state_size` raw bytes; an effect with state_size 0 yields an empty
    // vector, so its state comparisons always match.
    auto state = [&] {
        const uint8_t *s = (const uint8_t *)h;
        return e->state_size ? std::vector<uint8_t>(s, s + e->state_size) : std::vector<uint8_t>();
    };
    Outcome r;
    r.after_init = parts_of(bm);
    r.state_init = state();
    r.shared_init = shared_bytes();
    if (changed >= 0 && !before_init) fill_part(changed, 900 + changed);
    r.before = parts_of(bm);
    r.state_before = state();
    r.shared_before = shared_bytes();
    e->render(h, bm[0], bm[1], bm[2], t, duration);
    r.after = parts_of(bm);
    r.state_after = state();
    r.shared_after = shared_bytes();
    e->done(h);
    for (Bitmap *b : bm) m_freebitmap(b);
    return r;
}

// A part counts as overwritten whole only when its bit is set in both `whole` and `writes`. A
// palette then always counts; for pixels `cover` decides, e.g. FX_COVERS_A_AREA with A 160x128 and
// C 160x128 compares 20480 with 20480 and passes. A cover value not listed gives false.
bool whole(const FxFrameUse &u, int i, const Fixture &f) {
    if (!(u.whole & u.writes & (1 << i))) return false;
    if (i % 2) return true;
    // Pixel parts are 0, 2 and 4, mapped to A, B and C.
    const Shape &t = i == 0 ? f.a : i == 2 ? f.b : f.c;
    switch (u.cover) {
    case FX_COVERS_ALL:
        return true;
    case FX_COVERS_A_AREA:
        return f.a.w * f.a.h == t.w * t.h;
    case FX_COVERS_FRAME:
        return t.w == 160 && t.h == 128;
    case FX_COVERS_BLOCKS:
        return t.w % 8 == 0 && t.h % 8 == 0;
    }
    return false;
}

const char *const PART_NAMES[6] = {"A pixels",  "A palette", "B pixels",
                                   "B palette", "C pixels",  "C palette"};

} // namespace

TEST(Replay, EachEffectDoesWhatItsFrameUseSays) {
    // First every registry entry must describe its frames and have at least one fixture, so the
    // per-fixture loop below covers every effect.
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry *e = fx_registry[i];
        EXPECT_NE(e->frame.kind, FX_FRAME_UNKNOWN) << e->name << " does not describe its frames";
        EXPECT_TRUE(std::any_of(std::begin(fixtures), std::end(fixtures),
                                [e](const Fixture &f) { return e->name == std::string(f.effect); }))
            << e->name << " has no fixture";
    }
    for (const Fixture &f : fixtures) {
        const FxEntry *e = fx_find(f.effect);
        ASSERT_TRUE(e) << f.effect;
        const FxFrameUse &u = e->frame;
        // One frame at the start and one at 1.3 s of the 3 s record, each from fresh bitmaps.
        for (int32_t t : {0, 1300000}) {
            const std::string what = std::string(f.effect) + " at " + std::to_string(t);
            // The reference run with no part changed (-1).
            const Outcome base = run(e, f, t, -1, false);
            for (int p = 0; p < 6; p++) {
                const std::string part = what + ", " + PART_NAMES[p];
                if (base.before.bytes[p].empty()) continue;
                // A part outside `writes` must come out of render byte for byte as it went in.
                if (!(u.writes >> p & 1)) {
                    EXPECT_EQ(base.after.bytes[p], base.before.bytes[p]) << part << " changed";
                }
                // Other content in a part render does not read: the same
                // changes everywhere else, the same state; a part overwritten
                // whole ends the same too.
                if (!(u.reads >> p & 1)) {
                    const Outcome r = run(e, f, t, p, false);
                    for (int q = 0; q < 6; q++) {
                        // Only other written parts are compared; unwritten ones are already
                        // checked to stay equal to their input.
                        if (q != p && (u.writes >> q & 1)) {
                            EXPECT_EQ(r.after.bytes[q], base.after.bytes[q])
                                << part << " is read: " << PART_NAMES[q] << " differs";
                        }
                    }
                    if (whole(u, p, f)) {
                        EXPECT_EQ(r.after.bytes[p], base.after.bytes[p]) << part << " not whole";
                    }
                    EXPECT_EQ(r.state_after, base.state_after) << part << " is read";
                    EXPECT_EQ(r.shared_after, base.shared_after) << part << " is read";
                }
                // Parts init does not read, changed before init, must leave init's outputs on the
                // other parts, its state and the shared state as in the base run.
                if (!(u.init_reads >> p & 1)) {
                    const Outcome r = run(e, f, t, p, true);
                    for (int q = 0; q < 6; q++) {
                        if (q != p) {
                            EXPECT_EQ(r.after_init.bytes[q], base.after_init.bytes[q])
                                << part << " is read by init: " << PART_NAMES[q] << " differs";
                        }
                    }
                    EXPECT_EQ(r.state_init, base.state_init) << part << " is read by init";
                    EXPECT_EQ(r.shared_init, base.shared_init) << part << " is read by init";
                }
            }
            // A pure effect may not move its own state or the shared state during a render.
            if (u.kind == FX_FRAME_PURE) {
                EXPECT_EQ(base.state_after, base.state_before) << what << ": state moved";
                EXPECT_EQ(base.shared_after, base.shared_before) << what << ": shared state moved";
            }
        }
    }
}

namespace {

// ---- whole shows: seeks against an uninterrupted render ----

uint64_t fnv(uint64_t h, const void *data, size_t n) {
    // One FNV-1a step per byte: xor, then multiply by the 64-bit FNV prime; 734 starts from the
    // 64-bit offset basis.
    for (size_t i = 0; i < n; i++) h = (h ^ ((const uint8_t *)data)[i]) * 1099511628211ull;
    return h;
}

// Everything a frame can change: every bitmap, the shared state, each
// layer's current record, whether it is initialised and its state.
uint64_t state_hash() {
    uint64_t h = 1469598103934665603ull;
    // Pixels and palette of every slot bitmap, through `part_ptr` with index 0 and 1; a missing
    // bitmap or palette adds nothing.
    for (int n = 0; n < SLOT_COUNT; n++) {
        size_t len;
        for (int i = 0; i < 2; i++)
            if (uint8_t *p = part_ptr(textures[n], i, len)) h = fnv(h, p, len);
    }
    std::vector<uint8_t> shared = shared_bytes();
    h = fnv(h, shared.data(), shared.size());
    for (int l = 0; Stageline[l]; l++) {
        const Stage *r = Stageline[l];
        // The layer's current record is hashed as its index, from the pointer difference to the
        // start of that layer.
        int64_t at = r - timeline_layer(l);
        h = fnv(h, &at, sizeof at);
        // A record counts as initialised only with `init_us` not -1 and a handle; only then is its
        // state hashed, sized by the entry found through its three ops.
        bool inited = r->init_us != -1 && r->handle;
        h = fnv(h, &inited, 1);
        const FxEntry *e = inited ? fx_find_ops(r->init, r->render, r->done) : nullptr;
        if (e && e->state_size) h = fnv(h, r->handle, e->state_size);
    }
    return h;
}

// A null timeline plays the built-in show; otherwise the given one is installed first.
void start(const TlTimeline *tl) {
    if (tl)
        tl_install(*tl);
    else
        timeline_builtin();
    ShowOptions o;
    o.render = true;
    o.data_dir = qv_data_dir();
    show_startup(o);
}

// Seeking is shut down before the show; what `show_shutdown` prints goes to /dev/null.
void stop() {
    seek_shutdown();
    FILE *null = fopen("/dev/null", "w");
    show_shutdown(0, 0, null);
    fclose(null);
}

// The state before each frame of `at` (sorted, fewer than `frames`) in an
// uninterrupted render, then seeks to those frames in a shuffled order,
// each compared.
void seeks_match_render(const TlTimeline *tl, int64_t frames, std::vector<int64_t> at,
                        uint32_t seed, const std::string &what) {
    // Sorting and removing duplicates lets one pass through the frames collect the states in
    // order, so want[i] belongs to at[i].
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    std::vector<uint64_t> want;
    start(tl);
    size_t next = 0;
    // The state is hashed before frame k is scheduled, so frame 0 gives the state right after
    // startup.
    for (int64_t k = 0; k < frames && next < at.size(); k++) {
        if (at[next] == k) {
            want.push_back(state_hash());
            next++;
        }
        // Time of frame k at 60 fps; `systemtime` is set before scheduling that time.
        int32_t t = show_time_at(k, 60);
        systemtime = t;
        show_schedule(t);
    }
    // Fails when some requested frame is not below `frames`.
    ASSERT_EQ(want.size(), at.size());
    stop();

    // A second startup from scratch, then seeks in a shuffled order, so they go both backwards and
    // forwards.
    start(tl);
    seek_init(60);
    std::vector<size_t> order(at.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    for (size_t i : order) {
        seek_to(show_time_at(at[i], 60));
        EXPECT_EQ(state_hash(), want[i]) << what << ", frame " << at[i];
    }
    stop();
}

} // namespace

TEST(Replay, SeeksInTheShowLandOnTheStateOfAnUninterruptedRender) {
    // The far end first (the longest replay), record ends, the 3D plane,
    // the swarms, the end of the show; then random frames.
    std::vector<int64_t> at = {10800, 1,    2,    899,  900,  4259,  4260,  4261, 5400,
                               8101,  8102, 9300, 9301, 9330, 10799, 11099, 6600, 7200};
    // 20 extra frames below 11100, i.e. within 185 s at 60 fps, from a fixed seed so failures
    // repeat.
    std::mt19937 rng(27);
    for (int i = 0; i < 20; i++) at.push_back((int64_t)(rng() % 11100));
    seeks_match_render(nullptr, 11100, at, 5, "built-in show");
}

namespace {

// Random timelines: records of every effect on slots that fit them.
const std::vector<int> PIC = {1, 2, 3, 4, 5, 6, 7, 8}, BIG = {73, 74, 87, 91, 167},
                       PAL128 = {184, 185}, PAL160 = {188, 189}, DIR128 = {192, 193},
                       DIR160 = {196, 197, 198}, NONE = {-1};

// An effect with the slot numbers each of A, B and C may take; -1 in a list becomes `none` through
// `slot`.
struct Choice {
    const char *effect;
    std::vector<int> a, b, c;
    const char *params; // fields, or null for the copy family's random rectangle
};

// Concatenation for building slot lists; `x` is taken by value and returned with `y` appended.
std::vector<int> operator+(std::vector<int> x, const std::vector<int> &y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
}

// A null `params` makes `random_timeline` write random copy-family rectangle fields.
const char *const COPY = nullptr;

// Several entries share an effect where its slot combinations differ, e.g. rotozoom on any
// picture, or direct colour only at 128.
std::vector<Choice> choices() {
    const std::vector<int> work = PAL128 + PAL160 + DIR128 + DIR160;
    const char *bg = "zoom_a_start=4 zoom_a_end=-0.1 zoom_b_start=8.1 zoom_b_end=4 wobble=20 "
                     "bright_start=0.6 bright_end=0.9";
    const char *roto = "zoom_mid=10 zoom_swing=32 zoom_cycles=5 angle_mid=30 angle_swing=720 "
                       "angle_cycles=1";
    const char *mask = "rate_left_start=13 rate_left_end=223 rate_right_start=45 rate_right_end=24";
    const char *plane = "pos_x=2348 pos_y=2838 pos_z=-4381 angle_x=-280 angle_y=360 angle_z=-324";
    const char *swarm =
        "amp_x=64 amp_y=32 freq_x=0.5 freq_y=0.3 damping=0.999 falloff=0.8 count=256";
    return {
        {"bgzoom", PIC, PIC, DIR128 + DIR160, bg},
        {"rotozoom", PIC, NONE, work, roto},
        {"rotozoom", DIR128, NONE, DIR128, roto},
        {"zoom", PIC, NONE, work, "zoom_start=3 zoom_end=-0.5"},
        {"dummy", PIC, NONE, PAL128 + DIR128, ""},
        {"dummy", DIR160, NONE, DIR160, ""},
        {"xfade", PIC, PIC, DIR128, ""},
        {"xfade", DIR160, DIR160, DIR160, ""},
        {"twirl", BIG, NONE, work, ""},
        {"wave", BIG, NONE, work, ""},
        {"ripple", BIG, NONE, work, ""},
        {"addclamp", DIR160, DIR160, DIR160, ""},
        {"subwrap", DIR160, DIR160, DIR160, ""},
        {"addwrap", DIR160, DIR160, DIR160, ""},
        {"subclamp", DIR160, DIR160, DIR160, ""},
        {"mix50", DIR160, DIR160, DIR160, ""},
        {"mix25", DIR128, DIR128, DIR128, ""},
        {"blur", DIR160, NONE, DIR160, ""},
        {"edgedet", DIR128, NONE, DIR128, ""},
        {"stripeblur", DIR160, NONE, DIR160, ""},
        {"fademask", PAL160 + DIR160, DIR160, DIR160, mask},
        {"shademask", NONE, NONE, PAL128 + PAL160, mask},
        {"paladjust", PIC + PAL128, NONE, NONE, "level_start=0.2 level_end=1"},
        {"xscroll", PIC, PIC, DIR128 + DIR160, COPY},
        {"copyadd", PIC + PAL160, NONE, work, COPY},
        {"copycon", PIC + DIR128, NONE, DIR128 + DIR160, COPY},
        {"copytrans", PIC + PAL128, NONE, DIR128 + DIR160, COPY},
        {"clear", work, NONE, NONE, ""},
        {"plane3d", BIG, NONE, PAL160 + DIR160, plane},
        {"swarm", NONE, NONE, DIR160 + DIR128, swarm},
        {"rain", PAL160, NONE, DIR160, ""},
    };
}

// Negative slot numbers print as `none`.
std::string slot(int n) {
    return n < 0 ? "none" : std::to_string(n);
}

// A timeline of `layers` layers over `seconds`, every record checked
// against its effect's contract; records may be shorter than a frame.
std::string random_timeline(std::mt19937 &rng, int layers, int seconds) {
    const std::vector<Choice> all = choices();
    auto pick = [&rng](const std::vector<int> &v) { return v[rng() % v.size()]; };
    std::string text = "length " + std::to_string(seconds) + "\n";
    for (int l = 0; l < layers; l++) {
        text += "layer\n";
        // Each layer starts at 0, 0.1, 0.2 or 0.3 s.
        double t = (rng() % 4) * 0.1;
        while (t < seconds) {
            const Choice &c = all[rng() % all.size()];
            // One record in five lasts 0.004 s, shorter than a 60 fps frame (about 0.0167 s); the
            // others 0.05 to 1.238 s (0.05 + 99 x 0.012).
            double len = rng() % 5 == 0 ? 0.004 : 0.05 + (rng() % 100) * 0.012;
            char times[64];
            snprintf(times, sizeof times, "%.3f %.3f", t, t + len);
            std::string rec = std::string(c.effect) + " " + times + " " + slot(pick(c.a)) + " " +
                              slot(pick(c.b)) + " " + slot(pick(c.c));
            // An empty params string adds no fields, so the record uses its defaults.
            if (c.params) {
                rec += *c.params ? std::string(" ") + c.params : "";
            } else {
                // Source x0 and y0 are 0..63 with x1 and y1 40..119 beyond them; dst_x0 runs from
                // -16 to 47.
                int sx = (int)(rng() % 64), sy = (int)(rng() % 64), dx = (int)(rng() % 64) - 16;
                rec += " src_x0=" + std::to_string(sx) + " src_y0=" + std::to_string(sy) +
                       " src_x1=" + std::to_string(sx + 40 + rng() % 80) +
                       " src_y1=" + std::to_string(sy + 40 + rng() % 80) +
                       " dst_x0=" + std::to_string(dx) + " dst_y0=" + std::to_string(rng() % 40) +
                       " dst_x1=159 dst_y1=127 src_move_x=" + std::to_string(rng() % 30) +
                       " src_move_y=-7 dst_move_x=5 dst_move_y=" + std::to_string(rng() % 20) +
                       " mix_base=0.3 mix_slope=0.5 wave1_amp=0.2 wave1_freq=1 wave2_amp=0.1 "
                       "wave2_freq=3";
            }
            TlTimeline one;
            std::string error;
            // Each candidate is parsed alone and checked against the contracts; a rejected one is
            // dropped and `t` stays, so the next pick tries the same start.
            if (tl_parse("length 9\nlayer\n" + rec + "\n", "r.tl", one, error) &&
                tl_check_contracts(one, error)) {
                text += rec + "\n";
                // One accepted record in three leaves a 0.1 s gap before the next.
                t += len + (rng() % 3 == 0 ? 0.1 : 0.0);
            }
        }
    }
    return text;
}

} // namespace

TEST(Replay, SeeksInRandomTimelinesOverEveryEffectLandOnTheStateOfAnUninterruptedRender) {
    // Where the built-in pictures are looked for when the timelines load them.
    m_datadir = qv_data_dir();
    for (uint32_t seed = 1; seed <= 6; seed++) {
        std::mt19937 rng(seed);
        // Seeds 1..6 give 6, 7, 5, 6, 7, 5 layers over 4 s.
        const std::string text = random_timeline(rng, 5 + (int)(seed % 3), 4);
        TlTimeline tl;
        std::string error;
        ASSERT_TRUE(tl_parse(text, "random.tl", tl, error)) << error << "\n" << text;
        ASSERT_TRUE(tl_check_contracts(tl, error)) << error << "\n" << text;
        // Frame 239 is the last of 240 (4 s at 60 fps); 25 random frames follow, and the seed also
        // sets the seek order.
        std::vector<int64_t> at = {239, 1, 120};
        for (int i = 0; i < 25; i++) at.push_back((int64_t)(rng() % 240));
        seeks_match_render(&tl, 240, at, seed, "random timeline " + std::to_string(seed));
    }
}
