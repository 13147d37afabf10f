// Tests of the effect registry: the files derived from it, and every effect's
// state contract.
#include "qv_test.h"

#include "core/fx_registry.h"

#include <cstdlib>
#include <fstream>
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
