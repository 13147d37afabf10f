// fuzz_show.cpp: libFuzzer target that plays whatever the timeline parser
// accepts, so that faults of the effects and the scheduler at run time are
// reached (a parse-only target never initialises, renders or finishes a
// record).
//
// The input is a timeline followed by frame times: the text up to the last
// line "#times" is parsed as a timeline; each 2-byte word after it picks a
// show time from 0 to the show's length plus one second (at most eight,
// played in order). Without times the show plays at its start, middle and end.
// The pictures come from a small fixed data folder made once at start-up,
// every built-in picture at the size the slot catalogue gives it. A fatal
// error (an effect refusing its bitmaps, a picture it cannot use) is a proper
// outcome; a crash, a hang, a leak or a sanitizer report is a finding.
#include "engine/show.h"
#include "engine/timeline.h"
#include "frontend/tl_file.h"
#include "platform/g_screen.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/s_sound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string data_dir;

void put(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) abort();
}

// A w x h PCX picture of diagonal stripes (each pixel a run of one) with a
// grey palette.
std::vector<uint8_t> picture(int w, int h, int seed) {
    std::vector<uint8_t> p(128, 0);
    p[0] = 10, p[1] = 5, p[2] = 1, p[3] = 8, p[65] = 1;
    p[8] = (uint8_t)(w - 1), p[9] = (uint8_t)((w - 1) >> 8);
    p[10] = (uint8_t)(h - 1), p[11] = (uint8_t)((h - 1) >> 8);
    p[66] = (uint8_t)w, p[67] = (uint8_t)(w >> 8);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            p.push_back(0xC1);
            p.push_back((uint8_t)((x + y + seed) * 7));
        }
    p.push_back(12);
    for (int i = 0; i < 768; i++) p.push_back((uint8_t)(i / 3));
    return p;
}

void remove_data() {
    std::error_code ec;
    std::filesystem::remove_all(data_dir, ec);
}

void make_data() {
    data_dir = std::filesystem::temp_directory_path().string() + "/qv_fuzz_show_" +
               std::to_string(getpid());
    std::filesystem::create_directories(data_dir + "/gfx");
    std::filesystem::create_directories(data_dir + "/sfx");
    atexit(remove_data);
    put(data_dir + "/gfx/border.chk", std::vector<uint8_t>(320 * 200 * 4, 9));
    std::vector<uint8_t> sound(4096);
    for (size_t i = 0; i < sound.size(); i++) sound[i] = (uint8_t)(i * 3);
    put(data_dir + "/sfx/sample.raw", sound);
    for (int n = 0; n < NAMED_SLOTS; n++) {
        const SlotEntry &e = slot_catalogue[n];
        int w = e.width > 0 ? e.width : 64, h = e.height > 0 ? e.height : 64;
        put(data_dir + "/" + e.file, picture(w, h, n));
    }
}

// Only files of the data folder: a timeline that names other files (music,
// a frame picture, pictures elsewhere) would make the run depend on the
// machine.
bool inside_data(const TlTimeline &tl) {
    if (tl.music.line || (tl.frame.line && tl.frame.file != "none")) return false;
    for (const TlPicture &p : tl.pictures)
        if (p.file.empty() || p.file[0] == '/' || p.file.find("..") != std::string::npos)
            return false;
    return true;
}

void stop_show() {
    s_shutdown();
    free_slots();
    g_shutdown();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    make_data();
    m_datadir = data_dir;
    m_fatal_hook = [](const char *message) { throw Fatal(message); };
    m_warn_hook = [](const char *) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view all((const char *)data, size);
    size_t mark = all.rfind("\n#times\n");
    std::string_view text = all.substr(0, mark);
    std::string_view tail = mark == std::string_view::npos ? "" : all.substr(mark + 8);
    // The installed records point into the blocks of the last timeline played.
    static std::unique_ptr<TlTimeline> played;
    auto parsed = std::make_unique<TlTimeline>();
    TlTimeline &tl = *parsed;
    std::string error;
    // The checks the program makes before it plays a timeline file.
    if (!tl_parse(text, data_dir + "/fuzz.tl", tl, error) || !inside_data(tl) ||
        !tl_check_pictures(tl, error) || !tl_check_contracts(tl, error))
        return 0;
    std::vector<int32_t> times;
    int64_t span = (int64_t)tl.length_us + 1000000;
    for (size_t i = 0; i + 1 < tail.size() && times.size() < 8; i += 2) {
        unsigned w = (uint8_t)tail[i] | (uint8_t)tail[i + 1] << 8;
        times.push_back((int32_t)(span * w / 65536));
    }
    if (times.empty()) times = {0, tl.length_us / 2, tl.length_us};
    std::sort(times.begin(), times.end());
    ShowOptions o;
    o.render = true;
    o.data_dir = data_dir;
    try {
        tl_install(tl); // finishes the records the last input left running
        played = std::move(parsed);
        show_startup(o);
        for (int32_t t : times) {
            systemtime = t;
            show_frame(t);
        }
    } catch (const Fatal &) {
        // A refused bitmap or picture ends the show, as it ends the program.
    }
    stop_show();
    return 0;
}
