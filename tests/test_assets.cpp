// test_assets.cpp: the generated data folder against what the built-in show loads.
#include "qv_test.h"

#include "assets.h"
#include "music.h"
#include "mix/copy.h"
#include "engine/timeline.h"
#include "mix/mix.h"
#include "platform/m_pcx.h"
#include "platform/s_sound.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>
#include <set>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> read_file(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Generates the folder once for all tests of this binary run.
class Assets : public ::testing::Test {
  protected:
    static fs::path dir;
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("qv_assets_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        ASSERT_TRUE(assets_write(dir.string().c_str(), 3)); // several jobs at once
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // Loads through the show's own loader, from the generated folder.
    static Bitmap *load(int slot) {
        std::string saved = m_datadir;
        m_datadir = dir.string();
        Bitmap *b = m_loadbitmap(textnames[slot]);
        m_datadir = saved;
        return b;
    }
};
fs::path Assets::dir;

// The picture slots the built-in timeline names (its preload set).
std::set<int> shown_slots() {
    std::set<int> slots;
    for (int layer = 0; layer < BUILTIN_LAYERS; layer++)
        for (const Stage *s = timeline_builtin_layer(layer); s->init_us != -1; s++)
            for (int32_t n : {s->slot_a, s->slot_b})
                if (n >= 0 && n < NAMED_SLOTS) slots.insert(n);
    return slots;
}

} // namespace

TEST_F(Assets, WritesEveryNameTheFramePictureAndTheSound) {
    for (int slot = 0; slot < NAMED_SLOTS; slot++)
        EXPECT_TRUE(fs::is_regular_file(dir / textnames[slot])) << textnames[slot];
    EXPECT_EQ(fs::file_size(dir / "gfx/border.chk"), 320u * 200u * 4u);
    // Every picture decodes, including those the built-in show never loads.
    for (int slot = 0; slot < NAMED_SLOTS; slot++) {
        Bitmap *b = load(slot);
        PictureSize want = assets_picture_size(slot);
        EXPECT_EQ(b->width, want.w) << slot;
        EXPECT_EQ(b->height, want.h) << slot;
        m_freebitmap(b);
    }
}

TEST_F(Assets, ShownPicturesHaveTheSizesTheirEffectsNeed) {
    std::map<int, PictureSize> need;
    auto range = [&](int from, int to, PictureSize s) {
        for (int n = from; n <= to; n++) need[n] = s;
    };
    range(1, 26, {128, 128});
    range(28, 41, {128, 128});
    range(43, 43, {128, 128});
    range(105, 124, {128, 128});
    range(128, 131, {128, 128});
    for (int n : {73, 74, 87, 91, 92, 96, 102, 167}) need[n] = {256, 256};
    for (int n : {127, 154, 156, 168}) need[n] = {160, 128};
    range(125, 126, {160, 1729});
    range(151, 152, {128, 832});
    range(157, 158, {336, 640});
    for (int n : {133, 135}) need[n] = {160, 1056};
    range(138, 139, {160, 512});

    std::set<int> shown = shown_slots();
    EXPECT_EQ(shown.size(), 87u);
    for (int slot : shown) {
        ASSERT_TRUE(need.count(slot)) << "no size expected for slot " << slot;
        Bitmap *b = load(slot);
        EXPECT_EQ(b->width, need[slot].w) << slot;
        EXPECT_EQ(b->height, need[slot].h) << slot;
        EXPECT_EQ(b->depth, 8);
        m_freebitmap(b);
    }
    EXPECT_EQ(shown.size(), need.size());
}

TEST_F(Assets, ScrollerPairsMatchAndHoldTheirRectangles) {
    // Both pictures of a crossfade-scroller record are one size, and the
    // source rectangle at the record's start lies inside them.
    int checked = 0;
    for (int layer = 0; layer < BUILTIN_LAYERS; layer++)
        for (const Stage *s = timeline_builtin_layer(layer); s->init_us != -1; s++) {
            if (s->render != fx_xscroll_render) continue;
            Bitmap *a = load(s->slot_a), *b = load(s->slot_b);
            const CopyParams *p = (const CopyParams *)s->params;
            EXPECT_EQ(a->width, b->width) << s->slot_a << "/" << s->slot_b;
            EXPECT_EQ(a->height, b->height) << s->slot_a << "/" << s->slot_b;
            EXPECT_LT(p->src_x1, a->width) << s->slot_a;
            EXPECT_LT(p->src_y1, a->height) << s->slot_a;
            m_freebitmap(a);
            m_freebitmap(b);
            checked++;
        }
    EXPECT_EQ(checked, 38);
}

// Mean colour step from one row to the next (vertical) or one column to the next
// (horizontal): across the wrap (last to first) and the largest inside the picture.
struct Steps {
    double seam, inside_max;
};
Steps wrap_steps(const Bitmap *b, bool vertical) {
    int lines = vertical ? b->height : b->width, len = vertical ? b->width : b->height;
    auto step = [&](int from, int to) {
        double sum = 0;
        for (int i = 0; i < len; i++) {
            int a = vertical ? from * b->width + i : i * b->width + from;
            int c = vertical ? to * b->width + i : i * b->width + to;
            const uint8_t *p = b->palette + b->pixels[a] * 4, *q = b->palette + b->pixels[c] * 4;
            sum += std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) + std::abs(p[3] - q[3]);
        }
        return sum / len;
    };
    Steps s{step(lines - 1, 0), 0};
    for (int l = 0; l + 1 < lines; l++) s.inside_max = std::max(s.inside_max, step(l, l + 1));
    return s;
}

TEST_F(Assets, TiledPicturesJoinWithoutSeams) {
    // Background-zoom pictures are tiled endlessly and tile maps wrap round, so
    // the step across the wrap must be no larger than the steps inside.
    std::vector<int> tiled;
    for (int n = 1; n <= 43; n++)
        if (n != 27 && n != 42) tiled.push_back(n);
    for (int n : {105, 106, 107, 108, 128, 129, 130, 131, 73, 74, 87, 91, 92, 96, 102})
        tiled.push_back(n);
    for (int slot : tiled) {
        Bitmap *b = load(slot);
        for (bool vertical : {true, false}) {
            Steps s = wrap_steps(b, vertical);
            EXPECT_LE(s.seam, 1.1 * s.inside_max + 1.0)
                << "slot " << slot << (vertical ? " rows" : " columns");
        }
        m_freebitmap(b);
    }
}

TEST_F(Assets, PlainPicturesAreWhiteAndBlack) {
    struct Case {
        int slot;
        uint8_t level;
    };
    for (Case c : {Case{154, 63}, Case{109, 0}, Case{156, 0}}) {
        Bitmap *b = load(c.slot);
        for (int i = 0; i < b->width * b->height; i++) {
            const uint8_t *e = b->palette + b->pixels[i] * 4;
            ASSERT_TRUE(e[1] == c.level && e[2] == c.level && e[3] == c.level)
                << "slot " << c.slot << " pixel " << i;
        }
        m_freebitmap(b);
    }
}

TEST_F(Assets, OneThreadGivesTheSameBytesAsSeveral) {
    // The folder of the fixture was made on three threads.
    fs::path again = dir.string() + "_again";
    fs::remove_all(again);
    ASSERT_TRUE(assets_write(again.string().c_str(), 1));
    std::vector<std::string> names(textnames.begin(), textnames.end());
    names.push_back("gfx/border.chk");
    names.push_back("sfx/sample.raw");
    for (const std::string &n : names) EXPECT_EQ(read_file(dir / n), read_file(again / n)) << n;
    fs::remove_all(again);
}

TEST(Music, BytesScaleBackToEveryLevelOfThePlayer) {
    for (int level = -96; level <= 95; level++)
        EXPECT_EQ(s_scale(music_byte(level)), level) << level;
}

TEST_F(Assets, SoundIsLoudUnclippedAndEndsInSilence) {
    std::vector<uint8_t> raw = read_file(dir / "sfx/sample.raw");
    EXPECT_GE(raw.size(), 185u * 11025u);
    EXPECT_LE(raw.size(), 187u * 11025u);
    // As the player hears it: scaled by 3/4, levels -96..95.
    int peak = 0;
    long long energy = 0, at_limit = 0;
    for (uint8_t u : raw) {
        int s = s_scale((int8_t)u);
        peak = std::max(peak, std::abs(s));
        energy += s * s;
        at_limit += s <= -95 || s >= 94;
    }
    EXPECT_GE(peak, 85);                            // uses the range
    EXPECT_LT(at_limit, 200);                       // but is not squashed against its ends
    EXPECT_GT(energy / (long long)raw.size(), 400); // RMS above 20 of 96
    for (size_t i = 185 * 11025; i < raw.size(); i++) ASSERT_EQ(raw[i], 0) << i;
}

TEST(AssetsDocs, TextRowsInTheTimelineDocsAreWhereTheGeneratorDrawsThem) {
    // QV_UPDATE_GENERATED=1 (scripts/effects_docs.sh) rewrites the table.
    const char *env = getenv("QV_UPDATE_GENERATED");
    bool update = env && std::string(env) == "1";
    fs::path path = fs::path(QV_SOURCE_DIR) / "docs/timeline.md";
    std::vector<uint8_t> bytes = read_file(path);
    std::string doc(bytes.begin(), bytes.end());
    const std::string marker = "<!-- text rows, generated by qv_assets --text-rows -->\n";
    size_t a = doc.find(marker);
    ASSERT_NE(a, std::string::npos);
    a += marker.size();
    size_t b = doc.find("<!-- end of text rows -->", a);
    ASSERT_NE(b, std::string::npos);
    std::string rows = assets_text_rows();
    EXPECT_EQ(doc.substr(a, b - a), rows)
        << "docs/timeline.md's text rows are out of date: run scripts/effects_docs.sh";
    if (update) std::ofstream(path, std::ios::binary) << doc.substr(0, a) + rows + doc.substr(b);
}
