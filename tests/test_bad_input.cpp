// test_bad_input.cpp: the program facing missing and damaged data files.
#include "qv_test.h"
#include "qv_run.h"

#include "engine/timeline.h"

#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A data folder in `root` (a directory of this run) of links to the generated
// one, without `missing`, and with `replace` written over `replace_name` when
// given.
std::string data_without(const QvTempDir &root, const std::string &missing,
                         const std::string &replace_name = "", const std::string &replace = "") {
    // Each call reuses root/data, so the links and the replaced file of the previous case are
    // cleared first.
    std::string dir = root / "data";
    fs::remove_all(dir);
    for (const char *sub : {"gfx", "sfx"}) {
        fs::create_directories(dir + "/" + sub);
        // Every other file of the generated gfx and sfx folders is linked, not copied, so each
        // case has a full data set with only one file missing or damaged.
        for (const auto &e : fs::directory_iterator(qv_data_dir() + "/" + sub)) {
            std::string rel = std::string(sub) + "/" + e.path().filename().string();
            // rel is never empty, so an empty missing or replace_name skips no file.
            if (rel == missing || rel == replace_name) continue;
            fs::create_symlink(e.path(), dir + "/" + rel);
        }
    }
    if (!replace_name.empty()) {
        FILE *f = fopen((dir + "/" + replace_name).c_str(), "wb");
        fwrite(replace.data(), 1, replace.size(), f);
        fclose(f);
    }
    return dir;
}

// The files the built-in show reads, in the order it reads them.
std::vector<std::string> files_in_load_order() {
    std::vector<std::string> files = {"gfx/border.chk", "sfx/sample.raw"};
    // A slot named by several stages is listed only at its first use, because insert(...).second
    // is true only once per slot.
    std::set<int> seen;
    for (int l = 0; l < BUILTIN_LAYERS; l++) {
        const Stage *s = timeline_builtin_layer(l);
        // Counts the stages with timeline_builtin_count, while the test_assets.cpp loops stop at
        // init_us == -1.
        for (int i = 0; i < timeline_builtin_count(l); i++)
            for (int slot : {s[i].slot_a, s[i].slot_b})
                if (slot >= 0 && slot < NAMED_SLOTS && seen.insert(slot).second)
                    files.push_back(textnames[slot]);
    }
    return files;
}

} // namespace

TEST(BadInput, EveryMissingFileIsNamedBeforeAnythingIsDrawn) {
    std::vector<std::string> files = files_in_load_order();
    ASSERT_EQ(files.size(), 89u); // frame picture, sound and 87 pictures
    QvTempDir root("bad_data");
    for (const std::string &f : files) {
        std::string dir = data_without(root, f);
        RunResult r = qv_run("--render --length 1 --data " + dir);
        EXPECT_EQ(r.status, 1) << f;
        // The fatal message goes to standard output. It gives the full path and time 0, so every
        // missing file must stop the run before any frame is drawn.
        EXPECT_EQ(r.out, "Fatal Error: File not found:" + dir + "/" + f + " at :0.000000\n");
    }
}

TEST(BadInput, DamagedFilesStopWithAClearMessage) {
    // The frame picture is one byte short of 320 × 200 × 4 = 256000. The first PCX is shorter than
    // its 128-byte header. The second is 128 zero bytes: a full header that is not an 8-bit
    // single-plane RLE picture.
    struct Case {
        const char *file;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"gfx/border.chk", std::string(255999, '\0'),
         "Frame picture too short (255999 of 256000 bytes):"},
        {"gfx/t01.pcx", "not a picture", "PCX file too short for its header:"},
        {"gfx/t01.pcx", std::string(128, '\0'), "Not an 8-bit single-plane RLE PCX picture:"},
    };
    QvTempDir root("damaged_data");
    for (const Case &c : cases) {
        // An empty missing name links every file except c.file, which is then written with
        // c.bytes.
        std::string dir = data_without(root, "", c.file, c.bytes);
        RunResult r = qv_run("--render --length 1 --data " + dir);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.out, "Fatal Error: " + c.message + dir + "/" + c.file + " at :0.000000\n");
    }
}
