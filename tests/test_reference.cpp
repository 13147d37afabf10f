// test_reference.cpp: the effect reference the program prints, the docs made
// from it, and the bitmap contracts checked when a timeline is loaded.
#include "qv_test.h"
#include "qv_run.h"

#include "frontend/fx_docs.h"
#include "engine/fx_registry.h"
#include "frontend/tl_file.h"
#include "mix/copy.h"
#include "platform/m_png.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes into a string. A file that cannot be opened yields empty text, so
// a comparison against it fails rather than the test stopping here.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The example timelines of docs/effects/, by effect name.
std::map<std::string, std::string> effect_examples() {
    // Keyed by file stem, so "twirl.tl" becomes "twirl" and the entries come out sorted by name
    // whatever order the directory lists them in. Files without the .tl extension are skipped.
    std::map<std::string, std::string> ex;
    for (const auto &e : fs::directory_iterator(std::string(QV_SOURCE_DIR) + "/docs/effects"))
        if (e.path().extension() == ".tl")
            ex[e.path().stem().string()] = read_file(e.path().string());
    return ex;
}

} // namespace

// Each record is placed after the head as the tenth line of a timeline. It must parse and its
// pictures must load; only the contract check may reject it, with exactly the expected message
// prefixed by "show.tl:10: ".
TEST(Reference, LoadTimeContractViolationsNameLineEffectSlotAndSize) {
    // Slot sizes: 1 is a 128 x 128 picture, 73 a 256 x 256 one, 125 160 x 1729,
    // 127 160 x 128; 188 a 160 x 128 palette work bitmap, 192 128 x 128 and 196,
    // 197 160 x 128 direct colour.
    const struct {
        // A record is an effect name, two times, then slots A, B and C ("none" where unused), then
        // either @ and a params set from the head or inline key=value fields; message is the
        // expected contract error without its file and line prefix.
        std::string record, message;
    } cases[] = {
        {"bgzoom 0 1 73 1 196 @bg",
         "bgzoom needs a 128 x 128 palette picture in A; slot 73 (gfx/t01.pcx) is 256 x 256"},
        {"rotozoom 0 1 73 none 197 @roto",
         "rotozoom needs a 128 x 128 bitmap in A; slot 73 (gfx/t01.pcx) is 256 x 256"},
        {"twirl 0 1 1 none 197",
         "twirl needs a 256 x 256 palette picture in A; slot 1 (gfx/02.pcx) is 128 x 128"},
        {"wave 0 1 73 none 125",
         "wave needs a bitmap a multiple of 16 up to 160 wide and a multiple of 16 up to 128 high "
         "in C; slot 125 (gfx/end.pcx) is 160 x 1729"},
        {"addclamp 0 1 196 197 192",
         "addclamp needs a direct-colour bitmap 160 wide and at least 128 high in C; slot 192 is "
         "128 x 128"},
        {"subclamp 0 1 125 197 196",
         "subclamp needs a direct-colour bitmap 160 wide and at least 128 high in A; slot 125 "
         "(gfx/end.pcx) is 160 x 1729, palette"},
        {"mix50 0 1 196 197 188",
         "mix50 needs a direct-colour bitmap 160 wide and at least 128 high in C; slot 188 is 160 "
         "x 128, palette"},
        {"mix25 0 1 196 192 196",
         "mix25 needs a direct-colour bitmap A's width wide and at least A's height high in B; "
         "slot 192 is 128 x 128 and A is 160 x 128"},
        {"blur 0 1 1 none 196",
         "blur needs a direct-colour bitmap in A; slot 1 (gfx/02.pcx) is 128 x 128, palette"},
        {"fademask 0 1 188 196 192 @mask",
         "fademask needs a direct-colour bitmap of A's size in C; slot 192 is 128 x 128 and A is "
         "160 x 128"},
        {"shademask 0 1 none none 196 @mask",
         "shademask needs a palette picture in C; slot 196 is 160 x 128, direct colour"},
        {"paladjust 0 1 196 none none level_start=0 level_end=1",
         "paladjust needs a palette picture in A; slot 196 is 160 x 128, direct colour"},
        {"xscroll 0 1 125 127 196 @copy",
         "xscroll needs a palette picture of A's size in B; slot 127 (gfx/dead2.pcx) is 160 x 128 "
         "and A is 160 x 1729"},
        {"copytrans 0 1 1 none 188 @copy",
         "copytrans needs a direct-colour bitmap in C; slot 188 is 160 x 128, palette"},
        {"plane3d 0 1 1 none 188 @plane",
         "plane3d needs a 256 x 256 palette picture in A; slot 1 (gfx/02.pcx) is 128 x 128"},
        {"xfade 0 1 1 196 192",
         "xfade needs a bitmap of A's size and depth in B; slot 196 is 160 x 128, direct colour "
         "and A is 128 x 128, palette"},
        {"xfade 0 1 192 1 192",
         "xfade needs a bitmap of A's size and depth in B; slot 1 (gfx/02.pcx) is 128 x 128, "
         "palette and A is 128 x 128, direct colour"},
        {"copycon 0 1 196 none 127 @copy", "copycon needs a bitmap of any size (direct-colour when "
                                           "A is) in C; slot 127 (gfx/dead2.pcx) is 160 "
                                           "x 128, palette and A is 160 x 128, direct colour"},
        {"copyadd 0 1 196 none 127 @copy", "copyadd needs a bitmap of any size (direct-colour when "
                                           "A is) in C; slot 127 (gfx/dead2.pcx) is 160 "
                                           "x 128, palette and A is 160 x 128, direct colour"},
        {"rotozoom 0 1 192 none 184 @roto",
         "rotozoom needs a bitmap at most 160 wide and at most 160 high (direct-colour when A is) "
         "in C; slot 184 is 128 x 128, palette and A is 128 x 128, direct colour"},
        {"dummy 0 1 196 none 188",
         "dummy needs a bitmap A's width wide and at most A's height high (direct-colour when A "
         "is) in C; slot 188 is 160 x 128, palette and A is 160 x 128, direct colour"},
        {"dummy 0 1 127 none 125",
         "dummy needs a bitmap A's width wide and at most A's height high (direct-colour when A "
         "is) in C; slot 125 (gfx/end.pcx) is 160 x 1729, palette and A is 160 x 128, palette"},
        {"zoom 0 1 73 none 196 zoom_start=1 zoom_end=1",
         "zoom needs a 128 x 128 palette picture in A; slot 73 (gfx/t01.pcx) is 256 x 256"},
        {"dummy 0 1 1 none 73",
         "dummy needs a bitmap A's width wide and at most A's height high (direct-colour when A "
         "is) in C; slot 73 (gfx/t01.pcx) is 256 x 256, palette and A is 128 x 128, palette"},
        {"edgedet 0 1 1 none 196",
         "edgedet needs a direct-colour bitmap in A; slot 1 (gfx/02.pcx) is 128 x 128, palette"},
        {"rain 0 1 1 none 196",
         "rain needs a direct-colour bitmap of A's size in C; slot 196 is 160 x 128 and A is 128 "
         "x 128"},
    };
    const std::string head =
        "length 1\n"
        "params bg bgzoom zoom_a_start=1 zoom_a_end=1 zoom_b_start=1 zoom_b_end=1 wobble=0 "
        "bright_start=1 bright_end=1\n"
        "params roto rotozoom zoom_mid=1 zoom_swing=0 zoom_cycles=0 angle_mid=0 angle_swing=0 "
        "angle_cycles=0\n"
        "params mask fademask rate_left_start=1 rate_left_end=1 rate_right_start=1 "
        "rate_right_end=1\n"
        "params copy copytrans src_x0=0 src_y0=0 src_x1=9 src_y1=9 dst_x0=0 dst_y0=0 dst_x1=9 "
        "dst_y1=9 src_move_x=0 src_move_y=0 dst_move_x=0 dst_move_y=0 mix_base=1 mix_slope=0 "
        "wave1_amp=0 wave1_freq=0 wave2_amp=0 wave2_freq=0\n"
        "params plane plane3d pos_x=0 pos_y=0 pos_z=0 angle_x=0 angle_y=0 angle_z=0\n"
        "layer\n"
        "clear 0 1 197 none none\n"
        "layer\n"; // the record is line 10
    // The pictures are read from m_datadir, so it points at the test data for real sizes and is
    // put back at the end.
    std::string saved = m_datadir;
    m_datadir = qv_data_dir();
    for (const auto &c : cases) {
        TlTimeline tl;
        std::string error;
        ASSERT_TRUE(tl_parse(head + c.record + "\n", "show.tl", tl, error)) << error;
        // Passing here shows each slot's picture loads, so the later failure comes from the size
        // or depth contract and not from a missing file.
        EXPECT_TRUE(tl_check_pictures(tl, error)) << error;
        EXPECT_FALSE(tl_check_contracts(tl, error)) << c.record;
        // error carries the file name and record line ahead of the effect's own wording, as
        // "show.tl:10: twirl needs ...".
        EXPECT_EQ(error, "show.tl:10: " + c.message);
    }
    // The same records with bitmaps that fit pass.
    TlTimeline tl;
    std::string error;
    // One fitting record per layer: twirl on the 256 x 256 slot 73, addclamp with the
    // direct-colour 160 x 128 slot 196 as C, mix25 with A and B alike, and xfade with two 128 x
    // 128 palette pictures.
    ASSERT_TRUE(tl_parse(head + "twirl 0 1 73 none 197\nlayer\naddclamp 0 1 196 197 196\n"
                                "layer\nmix25 0 1 192 192 192\nlayer\nxfade 0 1 1 2 192\n",
                         "show.tl", tl, error))
        << error;
    EXPECT_TRUE(tl_check_contracts(tl, error)) << error;
    m_datadir = saved;
}

TEST(Reference, AUserPictureOfTheWrongSizeStopsBeforeTheShow) {
    // The process id keeps parallel runs apart, and remove_all clears what an earlier run left
    // behind.
    fs::path dir = fs::path(testing::TempDir()) / ("qv_ref_" + std::to_string(getpid()));
    fs::remove_all(dir);
    // A timeline's own picture, and a data folder whose t01.pcx is 128 x 128.
    fs::create_directories(dir / "data/gfx");
    // The data folder mirrors the test data through symlinks. t01.pcx is left out so that a copy
    // of 01.pcx can stand in its place at the size the picture slot checks reject.
    for (const char *sub : {"gfx", "sfx"})
        for (const auto &e : fs::directory_iterator(qv_data_dir() + "/" + sub)) {
            fs::path to = dir / "data" / sub / e.path().filename();
            // Creates data/sfx, which the earlier create_directories call did not make.
            fs::create_directories(to.parent_path());
            if (e.path().filename() != "t01.pcx") fs::create_symlink(e.path(), to);
        }
    fs::copy_file(qv_data_dir() + "/gfx/01.pcx", dir / "data/gfx/t01.pcx");
    // The twirl record is the fourth line of show.tl, and it reads slot 170, which the timeline
    // binds to its own file.
    std::ofstream(dir / "show.tl") << "length 1\npicture 170 data/gfx/t01.pcx\nlayer\n"
                                   << "twirl 0 1 170 none 197\n";
    std::string err = (dir / "err.txt").string();
    std::string dump = (dir / "dump.raw").string();
    // stderr goes to the file named by err and is read back with qv_slurp; --dump names the output
    // that must not appear.
    RunResult r = qv_run("--render --data " + (dir / "data").string() + " --timeline " +
                             (dir / "show.tl").string() + " --dump " + dump,
                         false, err);
    // A contract failure exits with 1, unlike the 2 of an unknown effect name further down.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(qv_slurp(err), "quorvane: " + (dir / "show.tl").string() +
                                 ":4: twirl needs a 256 x 256 palette picture in A; slot 170 "
                                 "(data/gfx/t01.pcx) is 128 x 128\n");
    // The contracts are checked before any frame is rendered, so the dump file is never created.
    EXPECT_FALSE(fs::exists(dump)) << "nothing is written";

    // Without --timeline the built-in show runs. Its error names the layer and time instead of a
    // file line, and gives the slot's full path in the data folder.
    r = qv_run("--render --data " + (dir / "data").string() + " --dump " + dump, false, err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(qv_slurp(err), "quorvane: the built-in show, layer 2 at 0 s: twirl needs a 256 x "
                             "256 palette picture in A; slot 73 (" +
                                 (dir / "data/gfx/t01.pcx").string() + ") is 128 x 128\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dump));
    fs::remove_all(dir);
}

// The generated reference must match the committed docs byte for byte. With QV_UPDATE_GENERATED=1
// the files are rewritten after the comparison, so that run still reports the difference and the
// next one passes.
TEST(Reference, CommittedDocsEqualWhatTheProgramPrints) {
    // QV_UPDATE_GENERATED=1 (scripts/effects_docs.sh) rewrites what differs.
    const char *env = getenv("QV_UPDATE_GENERATED");
    bool update = env && std::string(env) == "1";
    std::string src = QV_SOURCE_DIR;
    std::string md = fx_reference_markdown(effect_examples());
    EXPECT_EQ(read_file(src + "/docs/effects.md"), md)
        << "docs/effects.md is out of date: run scripts/effects_docs.sh";
    if (update) std::ofstream(src + "/docs/effects.md", std::ios::binary) << md;
    std::string timeline = read_file(src + "/docs/timeline.md");
    // The contract table sits between two marker comments in timeline.md. Only the text from just
    // after the opening marker's newline up to the closing marker is compared.
    const std::string marker = "<!-- contract table, generated from the effect registry -->\n";
    size_t a = timeline.find(marker);
    ASSERT_NE(a, std::string::npos);
    a += marker.size();
    size_t b = timeline.find("<!-- end of contract table -->", a);
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(timeline.substr(a, b - a), fx_contract_table())
        << "docs/timeline.md's contract table is out of date: run scripts/effects_docs.sh";
    // Splices the new table between the markers and keeps both of them, so the next run finds them
    // again.
    if (update)
        std::ofstream(src + "/docs/timeline.md", std::ios::binary)
            << timeline.substr(0, a) + fx_contract_table() + timeline.substr(b);
    // The program prints the same text.
    RunResult r = qv_run("--list-effects");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fx_list_effects());
    r = qv_run("--describe twirl");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fx_describe(fx_find("twirl")));
    std::string err = testing::TempDir() + "qv_ref_err_" + std::to_string(getpid());
    // An unknown name exits with 2 and suggests a registered name close to it, here "twril" to
    // "twirl".
    r = qv_run("--describe twril", false, err);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(qv_slurp(err), "quorvane: no effect called twril; did you mean twirl? (quorvane "
                             "--list-effects)\n");
}

TEST(Reference, CommittedPicturesAreWhatTheExamplesDrawNow) {
    // Each docs/effects/NAME.png is the last frame of NAME.tl, pixel-doubled;
    // it changes when an effect or the generated art does. Pixels are compared,
    // not bytes, so that another zlib does not count as a change.
    // QV_UPDATE_GENERATED=1 (scripts/effects_docs.sh) rewrites what differs.
    const char *env = getenv("QV_UPDATE_GENERATED");
    bool update = env && std::string(env) == "1";
    // So is each docs/pictures/NAME.png of its NAME.tl (the pictures of timeline.md).
    std::vector<std::array<std::string, 3>> examples; // folder, name, text
    for (const auto &[name, text] : effect_examples())
        examples.push_back({std::string(QV_SOURCE_DIR) + "/docs/effects/", name, text});
    for (const auto &e : fs::directory_iterator(std::string(QV_SOURCE_DIR) + "/docs/pictures"))
        if (e.path().extension() == ".tl")
            examples.push_back({e.path().parent_path().string() + "/", e.path().stem().string(),
                                read_file(e.path().string())});
    std::string tmp = testing::TempDir() + "qv_ref_png_" + std::to_string(getpid()) + ".png";
    for (const auto &[dir, name, text] : examples) {
        std::istringstream in(text);
        std::string word, length;
        // Skips words until "length"; the next word is the show length. If no such word exists,
        // length stays empty and the assertion below stops the test.
        while (in >> word && word != "length") {
        }
        in >> length;
        ASSERT_FALSE(length.empty()) << name << ".tl has no length";
        // The last frame: the one at or just before the end.
        char at[32];
        // Takes the frame a microsecond before the end. With "length 1" this is 1 - 0.000001,
        // printed as "0.999999".
        snprintf(at, sizeof at, "%.6f", std::stod(length) - 0.000001);
        // Removing the file first keeps a run that writes nothing from being judged by the
        // previous example's screenshot.
        fs::remove(tmp);
        RunResult r = qv_run("--data " + qv_data_dir() + " --timeline " + dir + name +
                             ".tl --presentation doubled --screenshot " + at + " " + tmp);
        ASSERT_EQ(r.status, 0) << name;
        PngPicture now, kept;
        std::string error;
        ASSERT_TRUE(png_read_file(tmp, now, error)) << error;
        // same is false when the committed png is missing or unreadable, differs in width or
        // height, or png_rgb differs for the two.
        bool same = png_read_file(dir + name + ".png", kept, error) && kept.w == now.w &&
                    kept.h == now.h && png_rgb(kept) == png_rgb(now);
        EXPECT_TRUE(same) << dir << name
                          << ".png is missing or out of date: run scripts/effects_docs.sh";
        // Copies only when pixels differ, so a committed png whose pixels still match keeps its
        // bytes even if the new file's compression differs.
        if (update && !same)
            fs::copy_file(tmp, dir + name + ".png", fs::copy_options::overwrite_existing);
    }
    fs::remove(tmp);
}

// Every registered effect needs docs/effects/NAME.tl, and each must load through tl_load against
// the test data. The first missing example stops the test.
TEST(Reference, EveryEffectHasAnExampleThatPassesTheChecks) {
    std::map<std::string, std::string> ex = effect_examples();
    std::string saved = m_datadir;
    m_datadir = qv_data_dir();
    for (int i = 0; i < fx_registry_count; i++) {
        const char *name = fx_registry[i]->name;
        ASSERT_TRUE(ex.count(name)) << "docs/effects/" << name << ".tl";
        TlTimeline tl;
        std::string error;
        std::string path = std::string(QV_SOURCE_DIR) + "/docs/effects/" + name + ".tl";
        EXPECT_TRUE(tl_load(path, tl, error)) << error;
    }
    m_datadir = saved;
}

TEST(Reference, FieldsAnEffectDoesNotReadMayBeLeftOut) {
    // The twelve rectangle fields copyadd, copycon and copytrans accept, ending the record with
    // its newline.
    const std::string rect = " src_x0=0 src_y0=0 src_x1=9 src_y1=9 dst_x0=0 dst_y0=0 dst_x1=9 "
                             "dst_y1=9 src_move_x=0 src_move_y=0 dst_move_x=0 dst_move_y=0\n";
    TlTimeline tl;
    std::string error;
    // copyadd and copycon read no weight: the six weight fields can go, and hold their defaults.
    ASSERT_TRUE(tl_parse("length 1\nlayer\ncopyadd 0 1 1 none 196" + rect, "s.tl", tl, error))
        << error;
    // mix_base was not given, so it holds its default of 1.
    EXPECT_EQ(((const CopyParams *)tl.layers[0][0].params)->mix_base, 1.0f);
    // A params set for copycon with only the rectangle fields parses too.
    ASSERT_TRUE(tl_parse("length 1\nparams p copycon" + rect, "s.tl", tl, error)) << error;
    // Every other field may be left out too, and holds its default.
    ASSERT_TRUE(tl_parse("length 1\nlayer\ncopytrans 0 1 1 none 196" + rect, "s.tl", tl, error))
        << error;
    EXPECT_EQ(((const CopyParams *)tl.layers[0][0].params)->mix_base, 1.0f);
    // Only src_x0 is given; the check below shows src_x1 then holds its default, 16383.
    ASSERT_TRUE(tl_parse("length 1\nlayer\ncopyadd 0 1 1 none 196 src_x0=3\n", "s.tl", tl, error))
        << error;
    EXPECT_EQ(((const CopyParams *)tl.layers[0][0].params)->src_x0, 3);
    EXPECT_EQ(((const CopyParams *)tl.layers[0][0].params)->src_x1, 16383);
    // The description tells users which fields the effect ignores.
    EXPECT_NE(fx_describe(fx_find("copyadd")).find("mix_base = not read; may be left out"),
              std::string::npos);
}

// --list-pictures: one row a slot, read from the files themselves, so that a
// missing or wrong-sized picture of a user's data folder shows there.
TEST(Reference, ListPicturesShowsEachSlotAndWhatIsWrongWithIt) {
    // Maps each output row to its slot. The heading is stored under -1, and every other line under
    // the integer in its first four characters, where slots are right-aligned as in "   0" and "
    // 125".
    auto rows = [](const std::string &out) {
        std::map<int, std::string> by_slot;
        std::istringstream in(out);
        std::string line;
        std::getline(in, line);
        by_slot[-1] = line; // the heading
        while (std::getline(in, line)) by_slot[std::stoi(line.substr(0, 4))] = line;
        return by_slot;
    };
    RunResult r = qv_run("--list-pictures --data " + qv_data_dir());
    ASSERT_EQ(r.status, 0);
    std::map<int, std::string> row = rows(r.out);
    // The heading plus 200 distinct slot rows.
    EXPECT_EQ(row.size(), 201u);
    const std::pair<int, const char *> generated[] = {
        {-1, "slot file                 size        depth   built-in role"},
        {0, "   0 gfx/01.pcx           128 x 128   8-bit   -"},
        {73, "  73 gfx/t01.pcx          256 x 256   8-bit   yes"},
        {125, " 125 gfx/end.pcx          160 x 1729  8-bit   yes      scroller pair, 45 s to 85 s"},
        {169, " 169 -                    -           8-bit   -"},
        {188, " 188 (work bitmap)        160 x 128   8-bit   yes      the 3D plane draws here; the "
              "fade mask blends it over the frame buffer"},
        {196,
         " 196 (work bitmap)        160 x 128   direct  yes      the frame buffer, shown every "
         "frame"},
    };
    // A slot with no row reads as an empty string through operator[], so the comparison fails
    // instead of crashing.
    for (const auto &[slot, text] : generated) EXPECT_EQ(row[slot], text);

    // A data folder with 01.pcx missing and a 256 x 256 picture as 02.pcx,
    // and a timeline that gives slot 170 a picture of its own.
    fs::path dir = fs::path(testing::TempDir()) / ("qv_list_" + std::to_string(getpid()));
    fs::remove_all(dir);
    // This folder lacks 01.pcx and 02.pcx. 02.pcx is then filled with the 256 x 256 t01.pcx, so
    // slot 1 loads at the wrong size.
    for (const char *sub : {"gfx", "sfx"}) {
        fs::create_directories(dir / "data" / sub);
        for (const auto &e : fs::directory_iterator(qv_data_dir() + "/" + sub))
            if (e.path().filename() != "01.pcx" && e.path().filename() != "02.pcx")
                fs::create_symlink(e.path(), dir / "data" / sub / e.path().filename());
    }
    fs::copy_file(qv_data_dir() + "/gfx/t01.pcx", dir / "data/gfx/02.pcx");
    std::string data = (dir / "data").string();
    r = qv_run("--list-pictures --data " + data);
    ASSERT_EQ(r.status, 0);
    row = rows(r.out);
    // An unreadable picture still gets a row: size "-" and the path with the system's error text.
    EXPECT_EQ(row[0], "   0 gfx/01.pcx           -           8-bit   -        cannot be read: " +
                          data + "/gfx/01.pcx: No such file or directory");
    // The row names the size the built-in show expects for slot 1, 128 x 128.
    EXPECT_EQ(row[1], "   1 gfx/02.pcx           256 x 256   8-bit   yes      the built-in show "
                      "expects 128 x 128");

    std::ofstream(dir / "show.tl") << "length 1\npicture 170 data/gfx/t01.pcx\nlayer\n"
                                   << "twirl 0 1 170 none 197\n";
    // With a timeline the column reads "used". Slot 73, which the timeline does not reference,
    // shows "-", while slots 170 and 197 show "yes".
    r = qv_run("--list-pictures --data " + data + " --timeline " + (dir / "show.tl").string());
    ASSERT_EQ(r.status, 0);
    row = rows(r.out);
    EXPECT_EQ(row[-1], "slot file                 size        depth   used     role");
    EXPECT_EQ(row[73], "  73 gfx/t01.pcx          256 x 256   8-bit   -");
    EXPECT_EQ(row[170], " 170 data/gfx/t01.pcx     256 x 256   8-bit   yes");
    EXPECT_EQ(row[197],
              " 197 (work bitmap)        160 x 128   direct  yes      warps draw here; adding "
              "with clamping combines it into the frame buffer");
    fs::remove_all(dir);
}

// --describe is UTF-8 text; the messages the effects stop with keep their
// own bytes (the 0xB4 accent), which scripts match.
TEST(Reference, DescribeIsUtf8WhileTheMessagesKeepTheirBytes) {
    // Every description must be UTF-8 using only two-byte sequences. A byte of 0x80 or above must
    // be a lead byte from 0xC2 to 0xDF followed by a byte whose top two bits are 10, so 0xC2 0xB4
    // passes while a lone 0xB4 or a three-byte sequence fails.
    for (int i = 0; i < fx_registry_count; i++) {
        std::string text = fx_describe(fx_registry[i]);
        for (size_t k = 0; k < text.size(); k++) {
            unsigned char c = (unsigned char)text[k];
            if (c < 0x80) continue;
            // Only two-byte sequences occur here: a lead byte and one continuation.
            ASSERT_TRUE(c >= 0xC2 && c <= 0xDF && k + 1 < text.size() &&
                        ((unsigned char)text[k + 1] & 0xC0) == 0x80)
                << fx_registry[i]->name << " at byte " << k;
            // Steps over the continuation byte just checked.
            k++;
        }
    }
    // The description quotes the message with the accent written as the two bytes 0xC2 0xB4.
    // fx_messages returns the single byte 0xB4 that scripts match.
    EXPECT_NE(fx_describe(fx_find("dummy")).find("\"dummy don\xC2\xB4t support true to pal\""),
              std::string::npos);
    std::vector<std::string> messages = fx_messages(fx_find("dummy"));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "dummy don\xB4t support true to pal"),
              messages.end());
}
