// assets.cpp: picture sizes per slot and writing the data folder.
#include "assets.h"

#include "art.h"
#include "music.h"
#include "platform/m_mem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

struct SizeRange {
    int first, last;
    PictureSize size;
};

// Slots not listed are 128 x 128 (background, credit and intro pictures).
// clang-format off
const SizeRange sizes[] = {
    {73, 104, {256, 256}},  // tile maps, warped at one texel a pixel
    {125, 126, {160, 1729}}, // scroll from 45 s to 85 s
    {127, 127, {160, 128}},  // the bottom strip's source, rows 56..71
    {132, 132, {160, 128}},
    {133, 135, {160, 1056}}, // scroll from 90 s to 107 s
    {136, 137, {336, 640}},
    {138, 141, {160, 512}},  // 138/139 scroll from 155 s to 170 s
    {142, 143, {160, 1056}},
    {147, 149, {256, 256}},
    {151, 152, {128, 832}},  // scroll from 101 s to 135 s
    {153, 156, {160, 128}},  // 154 white, 156 black: whole-frame copies
    {157, 158, {336, 640}},  // diagonal scroll from 107 s to 120 s
    {159, 167, {256, 256}},  // 167 is the water map
    {168, 168, {160, 128}},  // the closing picture
};
// clang-format on

} // namespace

PictureSize assets_picture_size(int slot) {
    for (const SizeRange &r : sizes)
        if (slot >= r.first && slot <= r.last) return r.size;
    return {128, 128};
}

Picture assets_picture(int slot) {
    return art_picture(slot, assets_picture_size(slot));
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
    for (int slot = 0; slot < NAMED_SLOTS; slot++) {
        std::vector<uint8_t> file = pcx_encode(assets_picture(slot));
        if (!write_file(root / textnames[slot], file.data(), file.size())) return false;
    }
    std::vector<uint8_t> border = assets_border();
    if (!write_file(root / "gfx/border.chk", border.data(), border.size())) return false;
    std::vector<int8_t> sound = assets_sound();
    return write_file(root / "sfx/sample.raw", sound.data(), sound.size());
}
