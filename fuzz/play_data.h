// play_data.h: what the fuzz targets that play a show share. A small fixed
// data folder (every built-in picture at the size the slot catalogue gives it,
// stripes with a grey palette; a frame picture and a sound) is made once at
// start-up and removed at exit; a fatal error becomes an exception, so that an
// effect refusing its bitmaps is an outcome, not a finding.
//
//   extern "C" int LLVMFuzzerInitialize(int *, char ***) { return fz_init("show"); }
//   ... if (!fz_inside_data(tl)) return 0; try { play } catch (const FzFatal &) {}
//   fz_stop_show();
#pragma once

#include "frontend/tl_file.h"
#include "platform/g_screen.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"
#include "platform/s_sound.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

struct FzFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline std::string fz_data_dir;

inline void fz_put(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) abort();
}

// A w x h PCX picture of diagonal stripes (each pixel a run of one) with a
// grey palette.
inline std::vector<uint8_t> fz_picture(int w, int h, int seed) {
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

inline void fz_remove_data() {
    std::error_code ec;
    std::filesystem::remove_all(fz_data_dir, ec);
}

// Makes the data folder (named after the target, so that targets run side by
// side do not share it) and turns fatal errors into FzFatal.
inline int fz_init(const char *target) {
    fz_data_dir = std::filesystem::temp_directory_path().string() + "/qv_fuzz_" + target + "_" +
                  std::to_string(getpid());
    std::filesystem::create_directories(fz_data_dir + "/gfx");
    std::filesystem::create_directories(fz_data_dir + "/sfx");
    atexit(fz_remove_data);
    fz_put(fz_data_dir + "/gfx/border.chk", std::vector<uint8_t>(320 * 200 * 4, 9));
    std::vector<uint8_t> sound(4096);
    for (size_t i = 0; i < sound.size(); i++) sound[i] = (uint8_t)(i * 3);
    fz_put(fz_data_dir + "/sfx/sample.raw", sound);
    for (int n = 0; n < NAMED_SLOTS; n++) {
        const SlotEntry &e = slot_catalogue[n];
        int w = e.width > 0 ? e.width : 64, h = e.height > 0 ? e.height : 64;
        fz_put(fz_data_dir + "/" + e.file, fz_picture(w, h, n));
    }
    m_datadir = fz_data_dir;
    m_fatal_hook = [](const char *message) { throw FzFatal(message); };
    m_warn_hook = [](const char *) {};
    return 0;
}

// Only files of the data folder: a timeline that names other files (music,
// a frame picture, pictures elsewhere) would make the run depend on the
// machine.
inline bool fz_inside_data(const TlTimeline &tl) {
    if (tl.music.line || (tl.frame.line && tl.frame.file != "none")) return false;
    for (const TlPicture &p : tl.pictures)
        if (p.file.empty() || p.file[0] == '/' || p.file.find("..") != std::string::npos)
            return false;
    return true;
}

inline void fz_stop_show() {
    s_shutdown();
    free_slots();
    g_shutdown();
}
