// assets.cpp: pictures at the sizes of the slot catalogue, and writing the data folder.
#include "assets.h"

#include "art.h"
#include "art_maps.h"
#include "art_words.h"
#include "music.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

PictureSize assets_picture_size(int slot) {
    return {slot_catalogue[slot].width, slot_catalogue[slot].height};
}

Picture assets_picture(int slot) {
    MapCache maps;
    return art_picture(slot, assets_picture_size(slot), maps);
}
std::vector<uint8_t> assets_border() {
    return art_border();
}
std::vector<int8_t> assets_sound() {
    return music_render();
}

std::string assets_text_rows() {
    // Slots whose pictures share a layout (a plain picture and its flash) are
    // listed once.
    static const std::vector<int> groups[] = {{125, 126}, {133, 134, 135}, {136, 137}, {138, 139},
                                              {140, 141}, {142, 143},      {151, 152}, {157, 158}};
    std::string out = "| Slots | Size | Rows | Centred on column | Line |\n|---|---|---|---|---|\n";
    for (const std::vector<int> &g : groups) {
        std::vector<WordPlace> placed;
        art_scroller_words(g[0], placed);
        std::string slots, size = std::to_string(assets_picture_size(g[0]).w) + " x " +
                                  std::to_string(assets_picture_size(g[0]).h);
        for (int s : g) slots += (slots.empty() ? "" : ", ") + std::to_string(s);
        for (const WordPlace &w : placed)
            out += "| " + slots + " | " + size + " | " + std::to_string(w.top) + " to " +
                   std::to_string(w.bottom) + " | " + std::to_string(w.x) + " | " + w.text + " |\n";
    }
    return out;
}

static bool write_file(const std::filesystem::path &path, const void *data, size_t size) {
    FILE *f = fopen(path.string().c_str(), "wb");
    if (!f) {
        fprintf(stderr, "qv_assets: cannot write %s: %s\n", path.string().c_str(), strerror(errno));
        return false;
    }
    bool ok = fwrite(data, 1, size, f) == size;
    ok = fclose(f) == 0 && ok;
    if (!ok) fprintf(stderr, "qv_assets: write failed: %s\n", path.string().c_str());
    return ok;
}

namespace {

// Runs job(0) .. job(n - 1) on `threads` threads. Each job writes only its own
// results, so the order in which they run changes nothing.
void run_jobs(int n, int threads, const std::function<void(int)> &job) {
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int k; (k = next++) < n;) job(k);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min(threads, n); t++) pool.emplace_back(worker);
    worker();
    for (std::thread &t : pool) t.join();
}

bool is_map(int slot) {
    PictureSize s = assets_picture_size(slot);
    return s.w == 256 && s.h == 256 && slot != 167;
}

} // namespace

bool assets_write(const char *dir, int threads) {
    namespace fs = std::filesystem;
    fs::path root(dir);
    std::error_code ec;
    fs::create_directories(root / "gfx", ec);
    fs::create_directories(root / "sfx", ec);
    if (ec) {
        fprintf(stderr, "qv_assets: cannot create %s: %s\n", dir, ec.message().c_str());
        return false;
    }
    if (threads <= 0) threads = (int)std::max(1u, std::thread::hardware_concurrency());
    // First the long jobs (the music's parts and the tile-map designs, which the
    // map pictures recolour), then every picture that needs no design; the
    // map pictures and the music's mastering wait for them.
    std::vector<Mix> music(MUSIC_PARTS);
    std::vector<Canvas> designs(MAP_DESIGNS, Canvas(0, 0));
    std::vector<std::vector<uint8_t>> files(NAMED_SLOTS);
    std::vector<uint8_t> border;
    std::vector<int8_t> sound;
    std::vector<int> plain, maps;
    for (int slot = 0; slot < NAMED_SLOTS; slot++) (is_map(slot) ? maps : plain).push_back(slot);
    auto picture = [&](int slot, MapCache &cache) {
        files[slot] = pcx_encode(art_picture(slot, assets_picture_size(slot), cache));
    };
    MapCache cache;
    const int first = MUSIC_PARTS + MAP_DESIGNS;
    run_jobs(first + (int)plain.size() + 1, threads, [&](int k) {
        if (k < MUSIC_PARTS)
            music[k] = music_part(k);
        else if (k < first)
            designs[k - MUSIC_PARTS] = map_design_draw(k - MUSIC_PARTS);
        else if (k < first + (int)plain.size()) {
            MapCache none; // these pictures draw no design
            picture(plain[k - first], none);
        } else
            border = assets_border();
    });
    for (int d = 0; d < MAP_DESIGNS; d++) cache.drawn.emplace(d, std::move(designs[d]));
    run_jobs((int)maps.size() + 1, threads, [&](int k) {
        if (k == 0)
            sound = music_master(music);
        else
            picture(maps[k - 1], cache); // the cache is only read now
    });
    for (int slot = 0; slot < NAMED_SLOTS; slot++)
        if (!write_file(root / textnames[slot], files[slot].data(), files[slot].size()))
            return false;
    if (!write_file(root / "gfx/border.chk", border.data(), border.size())) return false;
    return write_file(root / "sfx/sample.raw", sound.data(), sound.size());
}
