// test_media.cpp: a user's own material: PNG pictures, music, the frame
// picture, and times in bars and beats.
#include "qv_test.h"
#include "qv_run.h"

#include "frontend/tl_file.h"
#include "platform/g_screen.h"
#include "platform/m_png.h"
#include "platform/s_sound.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <png.h>
#include <set>
#include <sndfile.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes an empty folder for one test, under gtest's temporary directory and a sub-folder named by
// this process's id, so separate test processes never share files. Anything left there by an
// earlier run is removed first, so each test starts from nothing.
fs::path temp_dir(const char *name) {
    fs::path d = fs::path(testing::TempDir()) / ("qv_media_" + std::to_string(getpid())) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// Writes the bytes exactly as given, in binary mode. The unnamed stream is destroyed at the end of
// the statement, which flushes and closes the file before the call returns. If the file cannot be
// opened, nothing is written and nothing is reported.
void write_bytes(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A picture for encode_png to write. `bytes` must hold exactly `h` rows of equal length. A palette
// or tRNS chunk is written only when its vector is non-empty.
struct PngShape {
    int w, h, type, depth;
    std::vector<uint8_t> bytes; // packed rows as libpng expects them
    std::vector<png_color> palette = {};
    std::vector<uint8_t> trns = {};
    int interlace = PNG_INTERLACE_NONE;
};

// Encodes a PngShape into a PNG held in memory and returns it as a string. No file is involved.
std::string encode_png(const PngShape &s) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng calls this for every chunk of output, and the lambda appends the chunk to the string
    // passed as the io pointer. No flush function is given.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep d, png_size_t n) {
            ((std::string *)png_get_io_ptr(p))->append((const char *)d, n);
        },
        nullptr);
    // Type, depth and interlace are written exactly as given, so the bytes must already be packed
    // for that depth. For example, a 1-bit 4 x 2 gray picture takes one byte per row.
    png_set_IHDR(png, info, (png_uint_32)s.w, (png_uint_32)s.h, s.depth, s.type, s.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), (int)s.palette.size());
    // With a null colour argument, the tRNS entries give alphas for the palette entries in order,
    // one byte each.
    if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), (int)s.trns.size(), nullptr);
    png_write_info(png, info);
    // The row length is derived from the data. In the "gray 1" case, 2 bytes over 2 rows gives a
    // stride of 1. For a 320 x 200 RGB picture, 192000 bytes over 200 rows gives 960.
    size_t stride = s.bytes.size() / (size_t)s.h;
    // png_set_interlace_handling returns the number of passes: 1 without interlacing and 7 for
    // Adam7. Every pass is given every full row, and libpng picks out the pixels that belong to
    // that pass.
    for (int pass = png_set_interlace_handling(png); pass > 0; pass--)
        for (int y = 0; y < s.h; y++) png_write_row(png, s.bytes.data() + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The picture as a slot loads it (a row at a time), checked against the
// whole picture decoded at once.
Bitmap *decode(const std::string &file, bool dither = false) {
    // The whole-picture decode, kept here to compare against the bitmap loaded a row at a time.
    PngPicture p;
    std::string error;
    const uint8_t *data = (const uint8_t *)file.data();
    // The name is only a label for messages. The returned bitmap is the one handed back to the
    // caller, who frees it.
    Bitmap *b = png_load_bitmap(data, file.size(), "t.png", dither, error);
    // If either path fails, the failure is recorded with the error text and the test gets nullptr.
    // Callers stop at their ASSERT_TRUE.
    if (!b || !png_decode(data, file.size(), "t.png", p, error)) {
        ADD_FAILURE() << error;
        m_freebitmap(b);
        return nullptr;
    }
    Bitmap *whole = png_to_bitmap(p, dither);
    // One byte per pixel, so `n` bytes cover every palette index. The palette is 1024 bytes: 256
    // entries of 4 bytes.
    size_t n = (size_t)p.w * p.h;
    EXPECT_TRUE(memcmp(b->pixels, whole->pixels, n) == 0 &&
                memcmp(b->palette, whole->palette, 1024) == 0)
        << "read a row at a time, the picture differs";
    m_freebitmap(whole);
    return b;
}

// Peak resident memory of `f` run in a child process, over what the child
// held when it started.
size_t peak_growth(const std::function<void()> &f) {
    // The parent receives the measurement through this pipe. SIZE_MAX means no measurement, either
    // because the pipe could not be made or because the child did not send a full value.
    int fds[2];
    if (pipe(fds) != 0) return SIZE_MAX;
    pid_t pid = fork();
    // The child does the work, so that neither memory already held by the test process nor memory
    // freed before the call can hide or inflate the peak.
    if (pid == 0) {
        close(fds[0]);
        // Finds the /proc/self/status line that starts with the label and parses the number after
        // it; stoull skips the spaces and stops at " kB". A missing label gives 0.
        auto status = [](const char *field) {
            std::ifstream in("/proc/self/status");
            std::string line;
            while (std::getline(in, line))
                if (line.starts_with(field)) return (size_t)std::stoull(line.substr(strlen(field)));
            return (size_t)0;
        };
        // On Linux, writing 5 to clear_refs resets VmHWM to the current resident size. The peak
        // read afterwards therefore covers only what `f` does.
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from now
        size_t before = status("VmRSS:");
        f();
        // Both fields are in kB. Multiplying by 1024 gives bytes, so a growth of 4096 kB becomes
        // 4194304.
        size_t grew = (status("VmHWM:") - before) * 1024;
        ssize_t put = write(fds[1], &grew, sizeof grew);
        // _exit leaves without running the parent's exit handlers or gtest teardown in the child.
        // A short write gives status 1, and the parent then sees no full value.
        _exit(put == sizeof grew ? 0 : 1);
    }
    // The parent closes its write end, so `read` gets end-of-file rather than blocking if the
    // child dies without writing. This happens, for example, when `f` calls _exit(1).
    close(fds[1]);
    size_t grew = SIZE_MAX;
    if (read(fds[0], &grew, sizeof grew) != sizeof grew) grew = SIZE_MAX;
    close(fds[0]);
    int st;
    // Reaps the child so that no zombie is left behind. Its status is not looked at; only what
    // came through the pipe counts.
    waitpid(pid, &st, 0);
    return grew;
}

// Colour of pixel i as 6-bit r, g, b.
std::array<int, 3> colour(const Bitmap *b, int i) {
    // Palette entries are 4 bytes each. Byte 0 is skipped, and bytes 1 to 3 are red, green and
    // blue.
    const uint8_t *e = b->palette + b->pixels[i] * 4;
    return {e[1], e[2], e[3]};
}

} // namespace

TEST(Png, EachColourTypeGivesThePictureExactly) {
    // 4 x 2 pictures; the expected 6-bit colours of their eight pixels.
    using C = std::array<int, 3>;
    // The last two entries check the 8-to-6-bit reduction: 252 becomes 63, and {8, 16, 255}
    // becomes {2, 4, 63}, each value divided by 4.
    std::vector<png_color> pal = {{0, 0, 0}, {255, 0, 0}, {0, 252, 0}, {8, 16, 255}};
    const struct {
        const char *what;
        PngShape png;
        std::vector<C> want;
    } cases[] = {
        {"gray 8",
         {4, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 4, 128, 255, 255, 128, 4, 0}},
         {{0, 0, 0},
          {1, 1, 1},
          {32, 32, 32},
          {63, 63, 63},
          {63, 63, 63},
          {32, 32, 32},
          {1, 1, 1},
          {0, 0, 0}}},
        {"gray 1",
         {4, 2, PNG_COLOR_TYPE_GRAY, 1, {0xa0, 0x50}},
         {{63, 63, 63},
          {0, 0, 0},
          {63, 63, 63},
          {0, 0, 0},
          {0, 0, 0},
          {63, 63, 63},
          {0, 0, 0},
          {63, 63, 63}}},
        {"rgb 8",
         {4, 2, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 40, 80, 120,
                                        255, 0, 0, 0, 0,   0, 0, 0, 0,   40, 80, 120}},
         {{63, 0, 0},
          {0, 63, 0},
          {0, 0, 63},
          {10, 20, 30},
          {63, 0, 0},
          {0, 0, 0},
          {0, 0, 0},
          {10, 20, 30}}},
        {"rgb 16",
         {4, 2, PNG_COLOR_TYPE_RGB, 16, std::vector<uint8_t>(4 * 2 * 6, 0x80)},
         std::vector<C>(8, C{32, 32, 32})},
        // Transparent pixels count as drawn over black: alpha 0 is black, 128 halves.
        {"rgba 8",
         {4, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255,
                                              128, 0,   0,   0,   255, 0,   0,   0, 255, 0,   0,
                                              0,   255, 0,   0,   0,   255, 0,   0, 0,   255}},
         {{63, 63, 63},
          {0, 0, 0},
          {32, 32, 32},
          {0, 0, 0},
          {0, 0, 0},
          {0, 0, 0},
          {0, 0, 0},
          {0, 0, 0}}},
        {"indexed 2",
         {4, 2, PNG_COLOR_TYPE_PALETTE, 2, {0x1b, 0xe4}, pal},
         {{0, 0, 0},
          {63, 0, 0},
          {0, 63, 0},
          {2, 4, 63},
          {2, 4, 63},
          {0, 63, 0},
          {63, 0, 0},
          {0, 0, 0}}},
    };
    // Each case goes through decode(), so both ways of loading are also checked to agree. In "gray
    // 1", 0xa0 is the bits 1010 for the first row's four pixels (white, black, white, black), and
    // 0x50 is 0101 for the second. In "indexed 2", 0x1b is the 2-bit indices 0, 1, 2, 3 and 0xe4
    // is 3, 2, 1, 0.
    for (const auto &c : cases) {
        Bitmap *b = decode(encode_png(c.png));
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(b->width, 4) << c.what;
        EXPECT_EQ(b->height, 2) << c.what;
        EXPECT_EQ(b->depth, 8) << c.what;
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(colour(b, i), c.want[(size_t)i]) << c.what << " " << i;
        // Whatever the colour type, the palette the picture is drawn with must equal its master
        // palette byte for byte.
        EXPECT_EQ(memcmp(b->palette, b->master_palette, 1024), 0) << c.what;
        m_freebitmap(b);
    }
}

TEST(Png, IndicesOfAnIndexedPictureAndTheOrderOfAnExactPaletteAreKept) {
    // An indexed picture keeps its own indices (effects read them), with a
    // transparent entry drawn over black.
    std::vector<png_color> pal(200, png_color{100, 100, 100});
    // Index 199 lies beyond the 8 tRNS entries, and PNG counts such entries as opaque. Index 7 is
    // an opaque grey.
    pal[199] = {255, 255, 255};
    Bitmap *b = decode(
        encode_png({2, 1, PNG_COLOR_TYPE_PALETTE, 8, {199, 7}, pal, std::vector<uint8_t>(8, 255)}));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pixels[0], 199);
    EXPECT_EQ(b->pixels[1], 7);
    // Entry 7 is 100/4 = 25 in 6-bit red. This shows that the picture's own palette entries stay
    // at their own indices.
    EXPECT_EQ(b->palette[7 * 4 + 1], 25);
    m_freebitmap(b);
    // Entry 0 has alpha 128, so 255 over black halves to about 128, which is 32 in 6 bits. Entry 1
    // has alpha 0 and becomes black.
    b = decode(encode_png(
        {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, {{255, 0, 0}, {255, 0, 0}}, {128, 0}}));
    ASSERT_TRUE(b);
    EXPECT_EQ(colour(b, 0), (std::array<int, 3>{32, 0, 0}));
    EXPECT_EQ(colour(b, 1), (std::array<int, 3>{0, 0, 0}));
    m_freebitmap(b);

    // A direct-colour picture of few colours: palette sorted, black first.
    b = decode(encode_png({3, 1, PNG_COLOR_TYPE_RGB, 8, {9, 9, 9, 0, 0, 0, 200, 0, 0}}));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->pixels[1], 0);
    EXPECT_EQ(b->pixels[0], 1);
    EXPECT_EQ(b->pixels[2], 2);
    m_freebitmap(b);
}

TEST(Png, ARichPictureIsQuantisedTheSameWayEveryTime) {
    // 64 x 64 smooth gradients: 4,096 colours.
    PngShape s{64, 64, PNG_COLOR_TYPE_RGB, 8, {}};
    // Red is x*4, green is y*4 and blue is (x+y)*2. Each (x, y) gives a different colour, 4096 in
    // all. Blue peaks at 252, which still fits in a byte.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            for (int v : {x * 4, y * 4, (x + y) * 2}) s.bytes.push_back((uint8_t)v);
    std::string file = encode_png(s);
    for (bool dither : {false, true}) {
        // Two independent loads of the same file, which must match byte for byte in both pixels
        // and palette.
        Bitmap *a = decode(file, dither), *b = decode(file, dither);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(memcmp(a->pixels, b->pixels, 64 * 64), 0);
        EXPECT_EQ(memcmp(a->palette, b->palette, 1024), 0);
        std::set<int> used(a->pixels, a->pixels + 64 * 64);
        EXPECT_GT(used.size(), 200u) << "a good quantiser uses the palette";
        // Every pixel close to its colour (6-bit units).
        int worst = 0;
        // The 6-bit reference is the source byte divided by 4. Dithering trades exactness per
        // pixel for smoother areas, so it is allowed twice the error.
        for (int i = 0; i < 64 * 64; i++) {
            std::array<int, 3> c = colour(a, i);
            for (int k = 0; k < 3; k++)
                worst = std::max(worst, std::abs(c[k] - s.bytes[i * 3 + k] / 4));
        }
        EXPECT_LE(worst, dither ? 6 : 3);
        m_freebitmap(a);
        m_freebitmap(b);
    }
}

// Loading a picture holds at most twice its bitmap plus a fixed margin,
// whatever it needs: many colours to reduce (with and without dither), 16-bit
// components, interlacing. Each is also read whole (decode()) to check that
// the rows land where they belong.
TEST(Png, LoadingTakesAtMostTwiceTheBitmap) {
    const int side = 2048;
    // A bitmap is one byte per pixel, which is 4 MiB here. Adding the 6 MiB margin gives a bound
    // of 2 * 4 MiB + 6 MiB = 14 MiB.
    const size_t bitmap = (size_t)side * side, margin = 6u << 20;
    struct Case {
        const char *what;
        PngShape png;
        bool dither;
    };
    // 4,096 colours, and a 16-bit picture of a few.
    PngShape rich{side, side, PNG_COLOR_TYPE_RGB, 8, {}};
    PngShape deep{side, side, PNG_COLOR_TYPE_RGB, 16, {}};
    // Reserving up front keeps the vectors from doubling while they are filled. These buffers
    // exist before the child starts measuring, so they are not counted anyway.
    rich.bytes.reserve(bitmap * 3);
    deep.bytes.reserve(bitmap * 6);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            // 16 levels per channel in steps of 17 (0 to 255) give 16^3 = 4096 colours. Blue comes
            // from x^y, so the colours are spread over the picture rather than in bands.
            for (int v : {(x >> 7) * 17, (y >> 7) * 17, ((x ^ y) >> 5 & 15) * 17})
                rich.bytes.push_back((uint8_t)v);
            // x >> 9 runs from 0 to 3 and is shifted into the top bits: 0, 0x4000, 0x8000 and
            // 0xC000. Blue is fixed at 0x8000, so there are 16 colours in all. Each value is
            // stored high byte first, as PNG wants.
            for (int v : {x >> 9 << 14, y >> 9 << 14, 0x8000})
                deep.bytes.insert(deep.bytes.end(), {(uint8_t)(v >> 8), (uint8_t)v});
        }
    PngShape laced = rich;
    laced.interlace = PNG_INTERLACE_ADAM7;
    for (const Case &c : {Case{"4,096 colours", rich, false}, Case{"dithered", rich, true},
                          Case{"16 bits", deep, false}, Case{"interlaced", laced, false}}) {
        // Encoded in the parent before forking, so the file's own memory is already resident when
        // the child takes its starting figure.
        std::string file = encode_png(c.png);
        size_t grew = peak_growth([&] {
            std::string error;
            Bitmap *b = png_load_bitmap((const uint8_t *)file.data(), file.size(), "big.png",
                                        c.dither, error);
            // A failed load exits the child without sending a result. peak_growth then returns
            // SIZE_MAX, and the upper-bound check reports it.
            if (!b) _exit(1);
            m_freebitmap(b);
        });
        EXPECT_LE(grew, 2 * bitmap + margin) << c.what;
        // The lower bound guards the measurement itself. A growth near zero would mean the peak
        // reset or the reading did not see the bitmap being allocated.
        EXPECT_GT(grew, bitmap / 2) << c.what << ": the measure sees the bitmap";
        // Only the interlaced and dithered cases also go through the whole-picture comparison in
        // decode().
        if (c.png.interlace != PNG_INTERLACE_NONE || c.dither) {
            Bitmap *b = decode(file, c.dither);
            ASSERT_TRUE(b) << c.what;
            m_freebitmap(b);
        }
    }
}

TEST(Png, BadFilesAreNamedWithWhatIsWrong) {
    fs::path dir = temp_dir("bad_png");
    std::string good = encode_png({2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 1, 2, 3}});
    write_bytes(dir / "text.png", "hello, this is not a picture");
    // Dropping the last 20 bytes leaves a file that starts like a PNG but ends early.
    write_bytes(dir / "cut.png", good.substr(0, good.size() - 20));
    // 20000 pixels at one bit each is 2500 bytes, which is exactly one row. The test expects a
    // picture this wide to be refused with the damaged-or-unsupported message.
    write_bytes(dir / "huge.png",
                encode_png({20000, 1, PNG_COLOR_TYPE_GRAY, 1, std::vector<uint8_t>(2500, 0)}));
    std::string crc = good;
    crc[40] ^= 0x55; // inside the image data
    write_bytes(dir / "crc.png", crc);
    const struct {
        const char *file;
        const char *message;
    } cases[] = {
        {"text.png", "text.png: not a PNG file"},
        {"cut.png", "cut.png: damaged or unsupported PNG"},
        {"crc.png", "crc.png: damaged or unsupported PNG"},
        {"huge.png", "huge.png: damaged or unsupported PNG"},
        {"gone.png", "gone.png: No such file or directory"},
        {"", ": Is a directory"},
    };
    // Only a substring of the error is checked, so the message may carry more detail around it.
    // The empty name resolves to the folder itself, hence "Is a directory".
    for (const auto &c : cases) {
        PngPicture p;
        std::string error;
        EXPECT_FALSE(png_read_file((dir / c.file).string(), p, error)) << c.file;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

namespace {

// Writes a sound file of `frames` frames of a known ramp through libsndfile.
void write_sound(const fs::path &p, int format, int rate, int channels, int frames) {
    // Frames hold `channels` interleaved samples each, so the ramp runs across channels.
    // ASSERT_TRUE here leaves only write_sound, not the calling test.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    std::vector<short> pcm((size_t)(frames * channels));
    // The ramp runs from -10000 to 9999. For i = 1 it gives 37 - 10000 = -9963. The subtraction is
    // done in size_t and wraps below 10000, and since C++20 the conversion to short is taken
    // modulo 2^16, which brings back the negative value.
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (short)((i * 37) % 20000 - 10000);
    sf_writef_short(f, pcm.data(), frames);
    sf_close(f);
}

} // namespace

TEST(Music, WavFlacAndOggDecodeAtTheirOwnRateAndChannels) {
    fs::path dir = temp_dir("music");
    // Each file holds exactly one second at its own rate.
    write_sound(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 22050);
    write_sound(dir / "b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 44100);
    write_sound(dir / "c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, 48000);
    const struct {
        const char *file;
        int rate, channels;
        bool lossless;
    } cases[] = {{"a.wav", 22050, 1, true}, {"b.flac", 44100, 2, true}, {"c.ogg", 48000, 2, false}};
    for (const auto &c : cases) {
        std::vector<int16_t> pcm;
        SoundFormat f;
        std::string error;
        // A limit of -1 decodes the whole file. A full second should come back as rate * channels
        // samples in 16 bits.
        ASSERT_TRUE(s_load_music((dir / c.file).string(), -1, pcm, f, error)) << error;
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.bits, 16);
        EXPECT_EQ(pcm.size(), (size_t)(c.rate * c.channels)) << c.file;
        // Only the lossless formats are compared sample by sample; Ogg Vorbis changes the samples.
        if (c.lossless) {
            for (size_t i = 0; i < pcm.size(); i++)
                ASSERT_EQ(pcm[i], (short)((i * 37) % 20000 - 10000)) << c.file << " " << i;
        }
        // Decoding stops a second after the show's length.
        ASSERT_TRUE(s_load_music((dir / c.file).string(), 0, pcm, f, error));
        // The same `pcm` is reused, and the test expects it to hold one second again. Even with a
        // show length of 0, a one-second file decodes fully, and the new samples replace the old
        // ones rather than being added after them.
        EXPECT_EQ(pcm.size(), (size_t)(c.rate * c.channels));
    }
}

// A FLAC file whose header claims 2^36 - 1 samples decodes what it holds,
// the buffer growing with it, whatever the show's length.
TEST(Music, AHeaderLengthIsNotTrusted) {
    fs::path dir = temp_dir("lying_music");
    write_sound(dir / "lie.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 44100);
    std::string bytes;
    {
        std::ifstream in(dir / "lie.flac", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // STREAMINFO follows "fLaC" and its block header: bytes 18..25 hold the
    // rate, channels and bits per sample, then 36 bits of total samples.
    ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
    // The total-samples field is 36 bits: the low 4 bits of byte 21 and all of bytes 22 to 25.
    // Setting them all to ones claims 2^36 - 1 samples. The high half of byte 21 holds bits per
    // sample and is kept.
    bytes[21] = (char)(bytes[21] | 0x0F);
    for (int i = 22; i < 26; i++) bytes[i] = (char)0xFF;
    write_bytes(dir / "lie.flac", bytes);
    // Both no limit and the largest limit are tried, so neither can be what trims the decode.
    for (int32_t max_us : {-1, INT32_MAX}) {
        std::vector<int16_t> pcm;
        SoundFormat f;
        std::string error;
        ASSERT_TRUE(s_load_music((dir / "lie.flac").string(), max_us, pcm, f, error)) << error;
        EXPECT_EQ(pcm.size(), (size_t)(44100 * 2));
        // Capacity may exceed what was decoded by at most 65536 frames of two channels. A buffer
        // sized from the header's claim would be far larger.
        EXPECT_LE(pcm.capacity(), pcm.size() + 65536 * 2) << "grown as decoded";
    }
}

TEST(Music, BadFilesAreNamedWithWhatIsWrong) {
    fs::path dir = temp_dir("bad_music");
    // The file starts with RIFF but is otherwise not a wave file.
    write_bytes(dir / "text.wav", "RIFF but not really a wave file at all");
    // Each file passes the reader but breaks one rule for music: six channels, a rate of 4000 Hz,
    // or no frames at all.
    write_sound(dir / "six.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 6, 100);
    write_sound(dir / "slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1, 100);
    write_sound(dir / "empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0);
    const struct {
        const char *file;
        const char *message;
    } cases[] = {
        {"text.wav", "text.wav: not a sound file that can be read (WAV, FLAC or Ogg Vorbis)"},
        {"six.wav", "six.wav: 6 channels; music must be mono or stereo"},
        {"slow.wav", "slow.wav: 4000 samples a second; music must have 8000 to 192000"},
        {"empty.wav", "empty.wav: holds no sound"},
        {"gone.wav", "gone.wav: No such file or directory"},
        {"", ": Is a directory"},
    };
    for (const auto &c : cases) {
        std::vector<int16_t> pcm;
        SoundFormat f;
        std::string error;
        EXPECT_FALSE(s_load_music((dir / c.file).string(), -1, pcm, f, error)) << c.file;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// A soundtrack read again (its file changed under --watch) plays from the
// buffer of the show time, in its own format; one that cannot be read
// leaves the old sound as it was.
TEST(Music, AReloadPlaysTheNewSoundFromTheShowTime) {
    fs::path dir = temp_dir("music_reload");
    write_sound(dir / "song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 22050 * 3);
    // These globals must be set before s_init, which loads the music named by them.
    s_musicfile = (dir / "song.wav").string();
    s_music_max_us = -1;
    s_init(false);
    // The file is replaced with one of a different rate and channel count, so that a correct
    // reload must change format.
    write_sound(dir / "song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100 * 3);
    std::string error;
    ASSERT_TRUE(s_reload(1000000, error)) << error;
    EXPECT_EQ(s_format.rate, 44100);
    EXPECT_EQ(s_format.channels, 2);
    // Three seconds of stereo 16-bit frames at 4 bytes each.
    ASSERT_EQ(sample->size, 44100 * 3 * 4);
    EXPECT_EQ(sample_pos, s_buffer_start(1000000));
    // Show time 1 s is 44100 frames. 44100 / 1024 = 43.07, so playback restarts at the start of
    // buffer 43, which is 43 * 1024 frames * 4 bytes = 176128.
    EXPECT_EQ(sample_pos, 43 * 1024 * 4); // 44,100 frames are 43.07 buffers
    int16_t v;
    // Bytes 2 and 3 are the second 16-bit sample, ramp index 1, which is 37 - 10000.
    memcpy(&v, sample->data + 2, 2);
    EXPECT_EQ(v, (short)(37 % 20000 - 10000));

    // A failing reload must leave format, sample and position exactly as the last good load left
    // them.
    write_bytes(dir / "song.wav", "not a sound");
    EXPECT_FALSE(s_reload(0, error));
    EXPECT_NE(error.find("song.wav: not a sound file"), std::string::npos) << error;
    EXPECT_EQ(s_format.rate, 44100);
    EXPECT_EQ(sample->size, 44100 * 3 * 4);
    EXPECT_EQ(sample_pos, 43 * 1024 * 4);

    // Back to the built-in sample, scaled as it is played.
    s_musicfile.clear();
    m_datadir = qv_data_dir();
    ASSERT_TRUE(s_reload(0, error)) << error;
    EXPECT_EQ(s_format.bits, 8);
    EXPECT_EQ(sample_pos, 0);
    std::string raw = qv_slurp(qv_data_dir() + "/sfx/sample.raw");
    ASSERT_EQ((size_t)sample->size, raw.size());
    // The 8-bit sample is stored already scaled, so the first 64 bytes must equal s_scale of the
    // raw file's bytes.
    for (size_t i = 0; i < 64; i++)
        ASSERT_EQ((int8_t)sample->data[i], s_scale((int8_t)raw[i])) << i;
    // Releases the sound state, so that later tests do not inherit these globals.
    s_shutdown();
}

TEST(Music, TheShowPlaysItAndCapturesItAtFullQuality) {
    fs::path dir = temp_dir("music_show");
    write_sound(dir / "song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 44100 * 3);
    // The music is 3 s long but the show lasts 2 s, so the capture must be cut to the show.
    write_bytes(dir / "show.tl", "length 2\nmusic song.flac\nlayer\nclear 0 2 196 none none\n");
    std::string wav = (dir / "out.wav").string();
    RunResult r = qv_run("--render --data " + qv_data_dir() + " --timeline " +
                         (dir / "show.tl").string() + " --wav " + wav);
    ASSERT_EQ(r.status, 0) << r.out;
    std::string w = qv_slurp(wav);
    ASSERT_GE(w.size(), 44u);
    // Reads the header fields in host byte order. WAV fields are little-endian, so these checks
    // expect a little-endian machine.
    auto u32 = [&](size_t at) {
        uint32_t v;
        memcpy(&v, w.data() + at, 4);
        return v;
    };
    // The 16-bit format and channel fields sit side by side, so they read as one word: format 1
    // (PCM) in the low half and 2 channels in the high half.
    EXPECT_EQ(u32(20), 1u | 2u << 16); // PCM, stereo
    EXPECT_EQ(u32(24), 44100u);
    // Byte rate is 44100 frames * 4 bytes. The word at 32 packs block align 4 and 16 bits per
    // sample.
    EXPECT_EQ(u32(28), 44100u * 4);
    EXPECT_EQ(u32(32), 4u | 16u << 16);
    // 120 frames at 60 fps cover 2 s: ceil(2 * 44100 / 1024) = 87 whole buffers.
    EXPECT_EQ(u32(40), 87u * 1024 * 4);
    // The samples are the file's, untouched.
    for (size_t i = 0; i < 1000; i++) {
        int16_t v;
        memcpy(&v, w.data() + 44 + i * 2, 2);
        ASSERT_EQ(v, (short)((i * 37) % 20000 - 10000)) << i;
    }
}

TEST(FramePicture, PngRawAndNone) {
    fs::path dir = temp_dir("frame");
    PngShape s{320, 200, PNG_COLOR_TYPE_RGB, 8, {}};
    // Pixel i has red i % 256, green its row % 256, and blue 77.
    for (int i = 0; i < 320 * 200; i++)
        for (int v : {i % 256, (i / 320) % 256, 77}) s.bytes.push_back((uint8_t)v);
    write_bytes(dir / "f.png", encode_png(s));
    std::vector<uint8_t> raw;
    std::string error;
    ASSERT_TRUE(g_load_frame((dir / "f.png").string(), raw, error)) << error;
    ASSERT_EQ(raw.size(), (size_t)BORDER_BYTES);
    // Raw frame pixels are 4 bytes each, a 0 then red, green and blue at full 8 bits. Pixel 321 is
    // row 1, column 1, so it must read {0, 65, 1, 77}.
    for (int i : {0, 1, 321, 63999})
        EXPECT_EQ(std::vector<uint8_t>(raw.begin() + i * 4, raw.begin() + i * 4 + 4),
                  (std::vector<uint8_t>{0, (uint8_t)(i % 256), (uint8_t)((i / 320) % 256), 77}));

    // The loaded bytes, written back as a .raw file, must load into the same bytes.
    write_bytes(dir / "f.raw", std::string((const char *)raw.data(), raw.size()));
    std::vector<uint8_t> again;
    ASSERT_TRUE(g_load_frame((dir / "f.raw").string(), again, error)) << error;
    EXPECT_EQ(again, raw);

    write_bytes(dir / "small.png",
                encode_png({32, 20, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(640, 0)}));
    write_bytes(dir / "short.raw", std::string(1000, 'x'));
    const struct {
        const char *file;
        const char *message;
    } bad[] = {
        {"small.png", "small.png: a frame picture must be 320 x 200, not 32 x 20"},
        {"short.raw", "short.raw: a frame picture is a 320 x 200 PNG or 256000 bytes of raw "
                      "pixels; this file is neither (1000 bytes)"},
        {"gone.png", "gone.png: No such file or directory"},
    };
    for (const auto &c : bad) {
        // `raw` is reused as the output here. The test checks only the failure and its message,
        // not what is left in `raw`.
        EXPECT_FALSE(g_load_frame((dir / c.file).string(), raw, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }

    // In the show: the bordered screen's top band shows the picture, or black for none.
    for (const char *frame : {"f.png", "none"}) {
        write_bytes(dir / "show.tl", std::string("length 0.1\nframe ") + frame +
                                         "\nlayer\nclear 0 0.1 196 none none\n");
        std::string shot = (dir / "shot.png").string();
        // Removing an old screenshot first keeps a stale file from passing the check.
        fs::remove(shot);
        RunResult r = qv_run("--data " + qv_data_dir() + " --timeline " +
                             (dir / "show.tl").string() + " --screenshot 0 " + shot);
        EXPECT_EQ(r.status, 0) << frame;
        PngPicture p;
        ASSERT_TRUE(png_read_file(shot, p, error)) << error;
        std::vector<uint8_t> rgb = png_rgb(p);
        size_t at = (size_t)(30 * 320 + 100) * 3; // row 10 of the frame picture, column 100
        // The file's pixel 10 x 320 + 100 through 5-6-5 and back to 8 bits.
        auto wide = [](int v, int bits) {
            // Worked for the red of pixel 3300, which is 228: 228 >> 3 = 28, then 28 << 3 | 28 >>
            // 2 = 224 | 7 = 231. Green is 10 in 6 bits: 2 << 2 | 0 = 8. Blue is 77: 9 << 3 | 2 =
            // 74. The low bits repeat the top bits, so 0 and 255 come back unchanged.
            int c = v >> (8 - bits); // the screen keeps the top bits
            return c << (8 - bits) | c >> (2 * bits - 8);
        };
        std::vector<uint8_t> want = {0, 0, 0};
        // With "none", the band must be black.
        if (std::string(frame) != "none")
            want = {(uint8_t)wide(3300 % 256, 5), (uint8_t)wide(10, 6), (uint8_t)wide(77, 5)};
        EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + at, rgb.begin() + at + 3), want) << frame;
    }
}

TEST(Tempo, BarsAndBeatsConvertExactly) {
    // t = offset + round(beats x 60,000,000 / bpm) us, beats = 4 x bar + beat.
    const struct {
        const char *bpm, *offset, *time;
        int32_t us;
    } cases[] = {
        {"120", "", "0:0", 0},
        {"120", "", "16:0", 32000000}, // 64 beats of 0.5 s
        {"120", "", "16:2.5", 33250000},
        {"120", "1.5", "1:0", 3500000},         // bar 0 is at the offset
        {"140", "", "1:0", 1714286},            // 1.7142857... s, to the nearest microsecond
        {"140", "", "7:0", 12000000},           // 28 beats: exactly 12 s, no drift
        {"93.75", "", "2:1", 5760000},          // decimal tempo, exact
        {"174.5", "0.25", "10:3.75", 15292980}, // 15.29297994... s
        {"120", "", "0:0.000001", 1},           // half a microsecond rounds up
        {"3", "", "0:0.000001", 20},
        {"120", "", "1073:2.967294", INT32_MAX}, // the last time there is
        {"120", "", "2.5", 2500000},             // seconds stay seconds
    };
    // Worked for "140", "1:0": 4 beats * 60000000 / 140 = 1714285.71, which rounds to 1714286. For
    // "3" with 0.000001 beats: 0.000001 * 20000000 = 20 us. At 120 bpm, 1073:2.967294 is
    // 4294.967294 beats * 500000 = 2147483647, which is INT32_MAX.
    for (const auto &c : cases) {
        TlTempo t;
        std::string why;
        ASSERT_TRUE(tl_parse_tempo(c.bpm, c.offset, t, why)) << c.bpm << " " << why;
        int32_t us = -1;
        ASSERT_TRUE(tl_parse_time(c.time, t, us, why)) << c.time << " " << why;
        EXPECT_EQ(us, c.us) << c.bpm << " " << c.time;
    }
    TlTempo t;
    std::string why;
    int32_t us;
    const struct {
        const char *time, *why;
    } bad[] = {
        {"1:4", "is not BAR:BEAT"},
        {"1:", "is not BAR:BEAT"},
        {":1", "is not BAR:BEAT"},
        {"1:0.0000001", "is not BAR:BEAT"},
        {"-1:0", "is not BAR:BEAT"},
        {"1:2:3", "is not BAR:BEAT"},
        {"1073:2.967295", "comes after 2147.483647 s"},
    };
    ASSERT_TRUE(tl_parse_tempo("120", "", t, why));
    for (const auto &c : bad) {
        EXPECT_FALSE(tl_parse_time(c.time, t, us, why)) << c.time;
        EXPECT_EQ(why.substr(0, strlen(c.why)), c.why) << c.time << ": " << why;
    }
    // A default TlTempo has no tempo, so bar:beat times must be refused with this exact message.
    EXPECT_FALSE(tl_parse_time("1:0", TlTempo{}, us, why));
    EXPECT_EQ(why, "is in bars and beats, which needs a tempo line before it");
    // The test expects each of these tempos to be refused: zero, below one, just over 1000,
    // negative, exponent notation, and empty. A negative offset is refused as well.
    for (const char *bpm : {"0", "0.5", "1000.000001", "-120", "12e1", ""})
        EXPECT_FALSE(tl_parse_tempo(bpm, "", t, why)) << bpm;
    EXPECT_FALSE(tl_parse_tempo("120", "-1", t, why));
}

TEST(Tempo, TimelinesKeepBarsAndBeatsAsWritten) {
    const std::string text = "# Quorvane timeline (format: docs/timeline.md)\n"
                             "tempo 128 0.5\n"
                             "length 8:0\n"
                             "music song.ogg\n"
                             "frame none\n"
                             "\n"
                             "picture 170 a.png dither\n"
                             "\n"
                             "# layer 0\n"
                             "layer\n"
                             "twirl 0:0 4:1.5 170 none 197\n"
                             "twirl 4:2 12.5 170 none 197\n";
    TlTimeline tl;
    std::string error, out;
    ASSERT_TRUE(tl_parse(text, "show.tl", tl, error)) << error;
    // At 128 bpm a beat is 468750 us. 8:0 is 32 beats, or 15000000 us, plus the 0.5 s offset.
    EXPECT_EQ(tl.length_us, 15500000);                     // 32 beats at 128 bpm = 15 s, + 0.5
    // 4:1.5 is 17.5 beats * 468750 = 8203125 us after the offset. The next event, 4:2, is 18
    // beats, or 8437500 us.
    EXPECT_EQ(tl.layers[0][0].end_us, 500000 + 8203125);   // 17.5 beats
    EXPECT_EQ(tl.layers[0][1].start_us, 500000 + 8437500); // 18 beats
    ASSERT_TRUE(tl_print_timeline(tl, out, error)) << error;
    // Printing the parsed timeline must give back the input byte for byte: comments, blank lines,
    // bar:beat times and plain seconds as written.
    EXPECT_EQ(out, text);
}

TEST(TlFile, NearMissesGetASuggestion) {
    const std::string head = "length 10\nlayer\n";
    const struct {
        std::string text;
        const char *message;
    } cases[] = {
        {head + "zoom 0 1 1 none 196 zoom_strt=1 zoom_end=2\n",
         "unknown parameter \"zoom_strt\" of zoom (ZoomParams: zoom_start zoom_end); did you "
         "mean `zoom_start`?"},
        {head + "twril 0 1 73 none 197\n", "; did you mean `twirl`?"},
        {"lenght 10\n", "; did you mean `length`?"},
        {"length 1\nparams p rotozom zoom_mid=1\n",
         "unknown effect \"rotozom\"; did you mean `rotozoom`?"},
    };
    for (const auto &c : cases) {
        TlTimeline tl;
        std::string error;
        // Each text has one misspelt name. The error must name it, and where a known name is close
        // it must suggest that name.
        EXPECT_FALSE(tl_parse(c.text, "s.tl", tl, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Nothing close: no suggestion.
    TlTimeline tl;
    std::string error;
    // "sparkle" is not close to any known name, so the error must carry no suggestion at all.
    EXPECT_FALSE(tl_parse(head + "sparkle 0 1 73 none 197\n", "s.tl", tl, error));
    EXPECT_EQ(error.find("did you mean"), std::string::npos) << error;
}

TEST(Check, ChecksPicturesMusicAndFrameWithoutPlaying) {
    fs::path dir = temp_dir("check");
    write_sound(dir / "song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4410);
    write_bytes(dir / "text.wav", "not a sound");
    write_bytes(dir / "small.png", encode_png({2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 1, 2, 3}}));
    const std::string tail = "layer\nclear 0 1 196 none none\n";
    const struct {
        std::string text;
        int status;
        std::string err;
    } cases[] = {
        {"length 1\nmusic song.wav\nframe none\n" + tail, 0, ""},
        {"length 1\nmusic text.wav\n" + tail, 1,
         "show.tl:2: music " + (dir / "text.wav").string() + ": not a sound file"},
        {"length 1\n\nframe small.png\n" + tail, 1,
         "show.tl:3: frame picture " + (dir / "small.png").string() +
             ": a frame picture must be 320 x 200, not 2 x 2"},
        {"length 1\nmusic gone.ogg\n" + tail, 1, "show.tl:2: music " + (dir / "gone.ogg").string()},
    };
    for (const auto &c : cases) {
        write_bytes(dir / "show.tl", c.text);
        std::string err = (dir / "err.txt").string();
        // Standard error goes to `err`. Standard output is kept in r.out, which must be empty on
        // failure and hold only the "ok" line on success.
        RunResult r = qv_run("--timeline " + (dir / "show.tl").string() + " --check", false, err);
        EXPECT_EQ(r.status, c.status) << c.text;
        std::string e = qv_slurp(err);
        if (c.status == 0) {
            EXPECT_EQ(r.out, (dir / "show.tl").string() + ": ok\n");
        } else {
            // For a missing file, only the prefix up to the path is required, so any system
            // message after it is accepted.
            EXPECT_NE(e.find(c.err), std::string::npos) << e << "\nexpected: " << c.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(Check, DataDefaultsToTheGeneratedFolderOfTheBuildTree) {
    // Run from elsewhere, without --data: the build tree's data folder is used.
    std::string cmd = "cd / && " + std::string(QV_BINARY_DIR) +
                      "/quorvane --render --length 0.05 --dump - 2>/dev/null | wc -c";
    // Standard error is discarded and only the byte count of the dump is read back. A run that
    // failed to find its data would print a different count.
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    char buf[64] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    // 0.05 s at 60 frames a second is 3 frames of 81920 bytes, which is 245760 bytes.
    EXPECT_EQ(std::string(buf, n), "245760\n"); // three frames
}
