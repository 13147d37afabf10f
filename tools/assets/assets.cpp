// assets.cpp: pictures at the sizes of the slot catalogue, and writing the data folder.
#include "assets.h"

#include "art.h"
#include "art_maps.h"
#include "music.h"
#include "platform/m_mem.h"
#include "platform/m_slots.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

bool assets_write(const char *dir) {
    namespace fs = std::filesystem;
    fs::path root(dir);
    std::error_code ec;
    fs::create_directories(root / "gfx", ec);
    fs::create_directories(root / "sfx", ec);
    if (ec) {
        fprintf(stderr, "qv_assets: cannot create %s: %s\n", dir, ec.message().c_str());
        return false;
    }
    MapCache maps; // the tile-map designs, drawn once for the whole folder
    for (int slot = 0; slot < NAMED_SLOTS; slot++) {
        std::vector<uint8_t> file = pcx_encode(art_picture(slot, assets_picture_size(slot), maps));
        if (!write_file(root / textnames[slot], file.data(), file.size())) return false;
    }
    std::vector<uint8_t> border = assets_border();
    if (!write_file(root / "gfx/border.chk", border.data(), border.size())) return false;
    std::vector<int8_t> sound = assets_sound();
    return write_file(root / "sfx/sample.raw", sound.data(), sound.size());
}
