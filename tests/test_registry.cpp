// Tests of the effect registry: the files derived from it, and every effect's
// state contract.
#include "fx_blocks.h"
#include "qv_test.h"

#include "engine/fx_registry.h"
#include "frontend/fx_docs.h"
#include "frontend/play.h"
#include "frontend/fx_docs.h"
#include "frontend/tl_file.h"
#include "qv_run.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

static std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The effect and block tables of docs/timeline.md.
static std::string docs_tables() {
    std::string out = "| Effect | Needs bitmaps | Block |\n|---|---|---|\n";
    std::vector<const FxParamType *> types;
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry *e = fx_registry[i];
        std::string needs;
        for (int k = 0; k < 3; k++)
            if (fx_needs(e) & (1u << k)) needs += std::string(needs.empty() ? "" : " ") + "ABC"[k];
        out += std::string("| `") + e->name + "` | " + needs + " | " +
               (e->params ? e->params->name : "none") + " |\n";
        if (e->params && std::find(types.begin(), types.end(), e->params) == types.end())
            types.push_back(e->params);
    }
    out += "\nFields of each block, in memory order (f = float, i = int, with the accepted "
           "range):\n\n| Block | Fields |\n|---|---|\n";
    for (const FxParamType *t : types) {
        out += std::string("| ") + t->name + " | ";
        for (int i = 0; i < t->count; i++) {
            const FxField &f = t->fields[i];
            out += std::string(i ? ", " : "") + f.name;
            if (f.is_float)
                out += " (f)";
            else if (f.min == INT32_MIN && f.max == INT32_MAX)
                out += " (i)";
            else
                out += " (i, " + std::to_string(f.min) + " to " + std::to_string(f.max) + ")";
        }
        out += " |\n";
    }
    return out;
}

// The effect and field names of the fuzzer's dictionary.
static std::string dict_words() {
    std::string out;
    std::set<std::string> fields;
    for (int i = 0; i < fx_registry_count; i++)
        out += std::string("\"") + fx_registry[i]->name + "\"\n";
    for (int i = 0; i < fx_registry_count; i++) {
        const FxParamType *t = fx_registry[i]->params;
        for (int k = 0; t && k < t->count; k++)
            if (fields.insert(t->fields[k].name).second)
                out += std::string("\"") + t->fields[k].name + "=\"\n";
    }
    return out;
}

// Replaces what follows `marker` up to `end` (or the end of the text) in the
// file with `body`; returns whether the file already held it. With
// QV_UPDATE_GENERATED=1 in the environment the file is rewritten.
static bool generated_part_is(const std::string &path, const std::string &marker,
                              const std::string &end, const std::string &body) {
    std::string text = read_file(path);
    size_t a = text.find(marker);
    if (a == std::string::npos) {
        ADD_FAILURE() << path << " lacks the line " << marker;
        return false;
    }
    a += marker.size();
    size_t b = end.empty() ? text.size() : text.find(end, a);
    if (b == std::string::npos) b = text.size();
    std::string want = text.substr(0, a) + body + text.substr(b);
    if (want == text) return true;
    const char *update = getenv("QV_UPDATE_GENERATED");
    if (update && std::string(update) == "1") std::ofstream(path, std::ios::binary) << want;
    return false;
}

TEST(Registry, GeneratedDocsAndFuzzDictionaryFollowTheRegistry) {
    const std::string src = QV_SOURCE_DIR;
    const char *fix = "; run scripts/registry_docs.sh to regenerate it";
    EXPECT_TRUE(generated_part_is(src + "/docs/timeline.md",
                                  "<!-- generated from the effect registry -->\n",
                                  "<!-- end of generated part -->", docs_tables()))
        << "docs/timeline.md" << fix;
    EXPECT_TRUE(generated_part_is(src + "/fuzz/fuzz_timeline.dict",
                                  "# Effect and field names, generated from the effect registry\n",
                                  "", dict_words()))
        << "fuzz/fuzz_timeline.dict" << fix;
}

TEST(Registry, EntriesAreCompleteAndUnique) {
    std::set<std::string> names;
    std::set<int> timing_rows;
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry *e = fx_registry[i];
        SCOPED_TRACE(e->name);
        EXPECT_TRUE(names.insert(e->name).second);
        ASSERT_TRUE(e->init && e->render && e->done);
        EXPECT_EQ(fx_find(e->name), e);
        EXPECT_EQ(fx_find_ops(e->init, e->render, e->done), e);
        EXPECT_TRUE(e->summary && *e->summary && e->target && *e->target);
        if (e->timing_row) {
            EXPECT_TRUE(timing_rows.insert(e->timing_row).second);
            EXPECT_TRUE(e->timing_label);
        }
        for (int k = 0; k < 3; k++) {
            const FxBitmapUse &u = e->bitmaps[k];
            // A bitmap the effect reads has a role and the depths it takes.
            EXPECT_EQ(u.role != nullptr, u.depths != 0) << "ABC"[k];
            if (u.needed) {
                EXPECT_TRUE(u.role) << "ABC"[k];
            }
        }
        for (int k = 0; e->params && k < e->params->count; k++) {
            const FxField &f = e->params->fields[k];
            EXPECT_TRUE(f.meaning && f.unit && f.range) << f.name;
        }
    }
    // Rows 1..6 of the timing report, each named by exactly one effect.
    EXPECT_EQ(timing_rows, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

// ---- every effect on synthetic pictures ----

// A bitmap filled from a seed: pixels and palette components 0..63 (byte 0 of
// each word 0), the loaded palette equal to the palette.
static Bitmap *seeded(int w, int h, int depth, uint32_t seed) {
    Bitmap *b = m_allocbitmap(w, h, depth);
    uint32_t s = seed * 2654435761u + 1;
    auto next = [&s] { return (s = s * 1664525u + 1013904223u) >> 24; };
    if (depth == 18) {
        for (int i = 0; i < w * h * 4; i++) b->pixels[i] = (uint8_t)(i % 4 ? next() & 63 : 0);
    } else {
        for (int i = 0; i < w * h; i++) b->pixels[i] = (uint8_t)next();
        for (int i = 0; i < 1024; i++) b->palette[i] = (uint8_t)(i % 4 ? next() & 63 : 0);
        memcpy(b->master_palette, b->palette, 1024);
    }
    return b;
}

// The size a contract asks for, given A's side and a default.
static int side_for(const FxSide &r, int a_side, int def) {
    switch (r.rule) {
    case FX_SIDE_EXACT:
    case FX_SIDE_BLOCKS:
        return r.n;
    case FX_SIDE_AT_MOST:
        return std::min(r.n, def);
    case FX_SIDE_AT_LEAST:
        return std::max(r.n, def);
    case FX_SIDE_LIKE_A:
    case FX_SIDE_AT_LEAST_A:
        return a_side;
    default:
        return def;
    }
}

static uint64_t fnv(uint64_t h, const void *data, size_t n) {
    for (size_t i = 0; i < n; i++) h = (h ^ ((const uint8_t *)data)[i]) * 1099511628211ull;
    return h;
}

static uint64_t hash_bitmap(uint64_t h, const Bitmap *b) {
    if (!b) return h;
    h = fnv(h, b->pixels, (size_t)b->width * b->height * (b->depth == 18 ? 4 : 1));
    return b->depth == 8 ? fnv(h, b->palette, 1024) : h;
}

// Runs one record of the effect from show start on fresh synthetic bitmaps and
// returns the hash of A, B and C after each of three frames (C starts seeded
// too: several effects draw over what is there).
static uint64_t run_effect(const FxEntry *e) {
    fx_reset_shared();
    Bitmap *bm[3] = {};
    for (int k = 0; k < 3; k++) {
        const FxBitmapUse &u = e->bitmaps[k];
        if (!u.role) continue;
        // Palette pictures for the sources, direct colour for the target, where allowed.
        int depth = k < 2 ? (u.depths & FX_DEPTH8 ? 8 : 18) : (u.depths & FX_DEPTH18 ? 18 : 8);
        int aw = bm[0] ? bm[0]->width : 160, ah = bm[0] ? bm[0]->height : 128;
        bm[k] = seeded(side_for(u.width, aw, 160), side_for(u.height, ah, 128), depth, 11 + k);
    }
    std::vector<uint8_t> block = fx_test_block(e);
    const int32_t duration = 3000000;
    void *h = e->init(block.empty() ? nullptr : block.data(), bm[0], bm[1], duration);
    uint64_t hash = 1469598103934665603ull;
    for (int32_t t : {0, 1000000, 2000000}) {
        e->render(h, bm[0], bm[1], bm[2], t, duration);
        for (Bitmap *b : bm) hash = hash_bitmap(hash, b);
    }
    e->done(h);
    for (Bitmap *b : bm) m_freebitmap(b);
    return hash;
}

TEST(Registry, EveryEffectGivesItsGoldenFramesTwiceInARow) {
    // FNV-1a of A, B and C after the frames at 0, 1 and 2 s of a 3 s record.
    static const std::map<std::string, uint64_t> golden = {
        {"bgzoom", 0xb6b67dd093bada24ull},     {"rotozoom", 0xd31994c8c42d1e86ull},
        {"twirl", 0x0ab3f120b6899991ull},      {"wave", 0x0b6956f09dc60e3cull},
        {"ripple", 0x3c49f00a68087174ull},     {"addclamp", 0x58ce138144ece2b7ull},
        {"subwrap", 0x7596236c0bff306cull},    {"blur", 0x61095201d44e6714ull},
        {"fademask", 0xbdce0130c4ed63feull},   {"paladjust", 0xd014396c74ed75bcull},
        {"xscroll", 0xa899e9b4d730be19ull},    {"copyadd", 0xf4524e00ea184aefull},
        {"copycon", 0x805100a8b0373caeull},    {"copytrans", 0x09d63c2eaa1f1507ull},
        {"clear", 0x5416e3b0592bbda4ull},      {"plane3d", 0x4aa1104ae21eaabdull},
        {"swarm", 0x1836fce62520d89dull},      {"xfade", 0x5033910ebb09a58eull},
        {"zoom", 0x65e662fa59f424adull},       {"dummy", 0x8d2b6c57d5613a2dull},
        {"addwrap", 0x38c7e7e391240e8bull},    {"subclamp", 0xaf9fc0787cae7f67ull},
        {"mix25", 0x746bfeb97c2ebe55ull},      {"mix50", 0x6875d3d3b1bd2e8eull},
        {"shademask", 0xb4b815c7214890c7ull},  {"edgedet", 0x501f7449fca0645full},
        {"stripeblur", 0x59ec2b016855d4f5ull}, {"rain", 0x1acd368fb1140a36ull},
    };
    std::string table;
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry *e = fx_registry[i];
        uint64_t first = run_effect(e), second = run_effect(e);
        EXPECT_EQ(first, second) << e->name << " differs when run again";
        char row[80];
        snprintf(row, sizeof row, "        {\"%s\", 0x%016llxull},\n", e->name,
                 (unsigned long long)first);
        table += row;
        auto g = golden.find(e->name);
        EXPECT_TRUE(g != golden.end() && g->second == first) << e->name;
    }
    if (HasFailure()) printf("the hashes now:\n%s", table.c_str());
}

// ---- whole shows ----

static std::string write_temp(const std::string &name, const std::string &text) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A short show of the effects with shared and per-record state: the 3D plane
// (twice, in two layers), the fade mask, the rain and the swarm.
static const char *const STATEFUL_SHOW = "length 2\n"
                                         "layer\n"
                                         "plane3d 0 1 167 none 188 pos_x=2000 pos_y=2000 "
                                         "pos_z=-12408 angle_x=-144 angle_y=48 angle_z=468\n"
                                         "layer\n"
                                         "plane3d 1 2 167 none 189 pos_x=1000 pos_y=500 "
                                         "pos_z=-3000 angle_x=-400 angle_y=200 angle_z=100\n"
                                         "layer\n"
                                         "fademask 0 2 188 196 196 rate_left_start=13 "
                                         "rate_left_end=223 rate_right_start=45 rate_right_end=24\n"
                                         "layer\n"
                                         "rain 0 2 189 none 196\n"
                                         "layer\n"
                                         "swarm 0 2 none none 196 amp_x=64 amp_y=32 freq_x=0.5 "
                                         "freq_y=0.3 damping=0.999 falloff=0.8 count=1536\n";

TEST(Registry, AShowPlaysTwiceInOneProcessWithTheSameFrames) {
    std::string tl_path = write_temp("qv_stateful.tl", STATEFUL_SHOW);
    std::string frames[2];
    for (std::string &dump : frames) {
        TlTimeline tl;
        std::string error;
        m_datadir = qv_data_dir(); // where the built-in pictures are looked for
        ASSERT_TRUE(tl_load(tl_path, tl, error)) << error;
        tl_install(tl);
        ShowOptions o;
        o.render = true;
        o.data_dir = qv_data_dir();
        o.fps = 30;
        o.dump_file = testing::TempDir() + "qv_stateful.dump";
        ASSERT_EQ(play_main(o), 0);
        dump = qv_slurp(o.dump_file);
    }
    EXPECT_EQ(frames[0].size(), (size_t)60 * 160 * 128 * 4);
    EXPECT_TRUE(frames[0] == frames[1]);
}

// Crashes of records run by the real program (also under the sanitizers):
// the 3D plane in two layers, one after the other and overlapping, and a
// record that ends before the first frame reaches it.
TEST(Registry, ProgramRunsRecordsItNeverInitialisedAndTwoPlanes) {
    struct Case {
        const char *name, *timeline, *times;
    } cases[] = {
        {"planes one after the other",
         "length 4\nlayer\nplane3d 0 2 167 none 188 pos_x=2000 pos_y=2000 pos_z=-12408 "
         "angle_x=-144 angle_y=48 angle_z=468\nlayer\nplane3d 2 4 167 none 189 pos_x=2000 "
         "pos_y=2000 pos_z=-12408 angle_x=-144 angle_y=48 angle_z=468\n",
         "0\n1000000\n2000000\n3000000\n3999999\n"},
        {"planes overlapping",
         "length 3\nlayer\nplane3d 0 2 167 none 188 pos_x=2000 pos_y=2000 pos_z=-12408 "
         "angle_x=-144 angle_y=48 angle_z=468\nlayer\nplane3d 1 3 167 none 189 pos_x=900 "
         "pos_y=200 pos_z=-2000 angle_x=-300 angle_y=48 angle_z=468\n",
         "0\n1500000\n2500000\n"},
        {"first records over before the first frame",
         "length 4\nlayer\nplane3d 0 1 167 none 188 pos_x=2000 pos_y=2000 pos_z=-12408 "
         "angle_x=-144 angle_y=48 angle_z=468\nplane3d 1 3 167 none 188 pos_x=900 pos_y=200 "
         "pos_z=-2000 angle_x=-300 angle_y=48 angle_z=468\nlayer\nswarm 0 1 none none 196 "
         "amp_x=64 amp_y=32 freq_x=0.5 freq_y=0.3 damping=0.999 falloff=0.8 count=64\n",
         "2500000\n3000000\n"},
    };
    for (const Case &c : cases) {
        std::string tl = write_temp("qv_case.tl", c.timeline);
        std::string times = write_temp("qv_case.times", c.times);
        RunResult r = qv_run("--render --data " + qv_data_dir() + " --timeline " + tl +
                                 " --times " + times + " --dump -",
                             true);
        EXPECT_EQ(r.status, 0) << c.name; // a normal run
        std::string list = c.times;
        int frames = (int)std::count(list.begin(), list.end(), '\n');
        EXPECT_EQ(r.bytes, (uint64_t)frames * 160 * 128 * 4) << c.name;
    }
}

// ---- defaults ----

// Every field's default as the reference documents it: a record that names no
// fields gets exactly these, and a show of such records plays to its end.
TEST(Registry, DefaultsAreTheDocumentedValuesAndPlay) {
    // The whole of picture A at its own size, unmoved, at full weight, no waves.
    const char *const COPY_DEFAULTS =
        "src_x0=0 src_y0=0 src_x1=16383 src_y1=16383 dst_x0=0 dst_y0=0 dst_x1=16383 "
        "dst_y1=16383 src_move_x=0 src_move_y=0 dst_move_x=0 dst_move_y=0 mix_base=1 mix_slope=0 "
        "wave1_amp=0 wave1_freq=0 wave2_amp=0 wave2_freq=0";
    const struct {
        const char *record; // without fields
        const char *fields; // the defaults written out
    } cases[] = {
        {"bgzoom 1 2 196", "zoom_a_start=1 zoom_a_end=2 zoom_b_start=1 zoom_b_end=2 wobble=0 "
                           "bright_start=1 bright_end=1"},
        {"rotozoom 16 none 196", "zoom_mid=64 zoom_swing=32 zoom_cycles=1 angle_mid=0 "
                                 "angle_swing=180 angle_cycles=1"},
        {"zoom 5 none 196", "zoom_start=1 zoom_end=2"},
        {"fademask 197 196 196", "rate_left_start=13 rate_left_end=223 rate_right_start=45 "
                                 "rate_right_end=24"},
        {"shademask none none 189", "rate_left_start=13 rate_left_end=223 rate_right_start=45 "
                                    "rate_right_end=24"},
        {"paladjust 73 none none", "level_start=0 level_end=1"},
        {"plane3d 167 none 188",
         "pos_x=2000 pos_y=2000 pos_z=-12408 angle_x=-144 angle_y=48 angle_z=468"},
        {"swarm none none 198", "amp_x=100 amp_y=40 freq_x=0.3 freq_y=0.25 damping=0.999 "
                                "falloff=0.8 count=256"},
        {"xscroll 1 16 196", COPY_DEFAULTS},
        {"copyadd 150 none 196", COPY_DEFAULTS},
        {"copycon 7 none 196", COPY_DEFAULTS},
        {"copytrans 114 none 196", COPY_DEFAULTS},
    };
    std::string show = "length " + std::to_string(std::size(cases)) + "\nlayer\n";
    int t = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        std::string effect = std::string(c.record).substr(0, std::string(c.record).find(' '));
        const FxEntry *e = fx_find(effect);
        ASSERT_TRUE(e && e->params);
        std::string text = "length 1\nlayer\n" + effect + " 0 1" +
                           std::string(c.record).substr(effect.size()) + "\nlayer\n" + effect +
                           " 0 1" + std::string(c.record).substr(effect.size()) + " " + c.fields +
                           "\n";
        TlTimeline tl;
        std::string error;
        ASSERT_TRUE(tl_parse(text, "defaults.tl", tl, error)) << error;
        EXPECT_EQ(memcmp(tl.layers[0][0].params, tl.layers[1][0].params, e->params->size), 0);
        // --describe gives each default the case writes out.
        std::string described = fx_describe(e);
        std::istringstream words(c.fields);
        for (std::string w; words >> w;) {
            std::string name = w.substr(0, w.find('=')), value = w.substr(w.find('=') + 1);
            size_t at = described.find("  " + name + " = ");
            ASSERT_NE(at, std::string::npos) << name;
            size_t end = described.find('\n', described.find('\n', at) + 1); // two lines
            std::string entry = described.substr(at, end - at + 1);
            bool unread = entry.find("not read") != std::string::npos;
            EXPECT_TRUE(unread || entry.find("; default " + value + "\n") != std::string::npos)
                << entry;
        }
        show += effect + " " + std::to_string(t) + " " + std::to_string(t + 1) +
                std::string(c.record).substr(effect.size()) + "\n";
        t++;
    }
    // Records of every effect with no fields, one after the other: the fade mask
    // and the shade mask get their bitmaps drawn, the others draw into the frame.
    show += "layer\ntwirl 0 " + std::to_string(t) + " 74 none 197\n";
    std::string file = write_temp("defaults_show.tl", show);
    RunResult r =
        qv_run("--render --fps 20 --data " + qv_data_dir() + " --timeline " + file + " --hashes -");
    EXPECT_EQ(r.status, 0) << show;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20 * t);
}

// ---- the load check against the effects' own guards ----

// What a slot can hold: the pictures of the data folder (depth 8, every size
// the catalogue lists), two sizes only a timeline's own picture has, and the
// four kinds of work bitmap.
static std::vector<FxShape> slot_kinds() {
    std::vector<FxShape> out;
    auto add = [&out](int32_t w, int32_t h, int32_t depth) {
        for (const FxShape &s : out)
            if (s.w == w && s.h == h && s.depth == depth) return;
        out.push_back({true, w, h, depth});
    };
    for (const SlotEntry &s : slot_catalogue)
        if (s.width) add(s.width, s.height, s.depth);
    add(96, 64, 8);
    add(320, 240, 8);
    return out;
}

static std::string shape_text(const FxShape &s) {
    if (!s.named) return "none";
    return std::to_string(s.w) + "x" + std::to_string(s.h) + (s.depth == 8 ? " pal" : " direct");
}

// The message the effect stops with on bitmaps of these shapes, empty when
// it draws: init, then frames at the start and half way.
static std::string guard_of(const FxEntry *e, const FxShape shape[3]) {
    Bitmap *bm[3] = {};
    for (int k = 0; k < 3; k++)
        if (shape[k].named) bm[k] = m_allocbitmap(shape[k].w, shape[k].h, shape[k].depth);
    std::vector<uint8_t> block = fx_test_block(e);
    fx_reset_shared();
    std::string fired;
    void *h = nullptr;
    try {
        for (int32_t t : {0, 500000}) {
            if (!h) h = e->init(block.empty() ? nullptr : block.data(), bm[0], bm[1], 1000000);
            e->render(h, bm[0], bm[1], bm[2], t, 1000000);
        }
    } catch (const FatalError &f) {
        fired = f.what();
    }
    if (h) e->done(h); // also after a refusal, as a show that stops finishes its records
    for (Bitmap *b : bm) m_freebitmap(b);
    return fired;
}

// Every effect on every kind of slot in each bitmap it reads: the load check
// passes exactly when the effect's own guard lets the record draw, and the
// guard's message is one the effect's description lists.
TEST(Registry, TheLoadCheckPassesExactlyWhenTheEffectDraws) {
    const std::vector<FxShape> kinds = slot_kinds();
    const FxShape none = {false, 0, 0, 0};
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry *e = fx_registry[i];
        // The choices of each bitmap: none where it is unused or may be none.
        std::vector<FxShape> choices[3];
        for (int k = 0; k < 3; k++) {
            const FxBitmapUse &u = e->bitmaps[k];
            if (!u.role || !u.needed) choices[k].push_back(none);
            if (u.role) choices[k].insert(choices[k].end(), kinds.begin(), kinds.end());
        }
        const std::vector<std::string> listed = fx_messages(e);
        std::vector<std::string> wrong;
        for (const FxShape &a : choices[0])
            for (const FxShape &b : choices[1])
                for (const FxShape &c : choices[2]) {
                    const FxShape shape[3] = {a, b, c};
                    std::string fired = guard_of(e, shape);
                    int breach = fx_contract_breach(e, shape);
                    std::string where = std::string(e->name) + " A " + shape_text(a) + ", B " +
                                        shape_text(b) + ", C " + shape_text(c);
                    if (fired.empty() != (breach < 0))
                        wrong.push_back(
                            where + ": the check " +
                            (breach < 0 ? "passes" : "refuses " + std::string(1, "ABC"[breach])) +
                            ", the effect " + (fired.empty() ? "draws" : "stops: " + fired));
                    else if (!fired.empty() &&
                             std::find(listed.begin(), listed.end(), fired) == listed.end())
                        wrong.push_back(where + ": \"" + fired + "\" is not described");
                }
        for (const std::string &w : wrong) ADD_FAILURE() << w;
    }
}
