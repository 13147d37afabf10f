// test_capture.cpp: PNG, Y4M, WAV, video and screenshot output, recorded and replayed times.
//
// Most runs are in-process on a one-layer timeline whose effect draws a
// changing picture that also depends on every earlier frame, from a small
// data folder (frame picture and sample) made here.
#include "qv_run.h"
#include "qv_test.h"

#include "frontend/capture.h"
#include "frontend/play.h"
#include "frontend/png_frames.h"
#include "engine/show.h"
#include "engine/timeline.h"
#include "platform/s_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 160 × 128 pixels of four bytes each, 81920 bytes: the frame buffer the effect draws.
// SCREEN_BYTES is the 320 × 240 RGB screen, 230400 bytes.
constexpr int FRAME_BYTES = 160 * 128 * 4;
constexpr int SCREEN_BYTES = 320 * 240 * 3;
// 5000 = 4 × 1024 + 904, so the WAV test finds silence from data byte 4096 on.
constexpr int SAMPLE_BYTES = 5000; // four whole buffers and a piece that is never played

// One record per render call: its show time and an FNV-1a hash of the frame. Two runs compare
// frame for frame with ==.
struct Seen {
    int32_t elapsed;
    uint64_t hash;
    bool operator==(const Seen &o) const { return elapsed == o.elapsed && hash == o.hash; }
};
// run_show clears seen before each run, and pattern_init resets carried, so runs do not leak into
// each other.
std::vector<Seen> seen; // every frame the test effect drew
uint32_t carried;       // state carried from frame to frame

// Returns a non-null value that pattern_render never reads.
void *pattern_init(void *, Bitmap *, Bitmap *, int32_t) {
    carried = 0;
    return (void *)1;
}

// Every channel value appears; the picture moves with t and with the history.
void pattern_render(void *, Bitmap *, Bitmap *, Bitmap *c, int32_t elapsed, int32_t) {
    // Each elapsed is folded into carried with the multiplier 2654435761. A frame therefore
    // depends on the times of all earlier frames, and a skipped or extra frame changes every later
    // picture.
    carried = carried * 2654435761u + (uint32_t)elapsed;
    uint8_t *p = c->pixels;
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 160; x++, p += 4) {
            // Byte 0 stays zero. The other three hold 6-bit values, 0..63. x runs 0..159, so every
            // value appears in channels 1 and 3. elapsed >> 15 moves the picture one step every
            // 32768 us.
            p[0] = 0;
            p[1] = (uint8_t)((x + (elapsed >> 15)) & 63);
            p[2] = (uint8_t)((y + (carried >> 26)) & 63);
            p[3] = (uint8_t)((x * 3 + y * 5 + (carried & 7)) & 63);
        }
    // The 64-bit FNV-1a offset basis and prime, the same as in qv_run.
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < FRAME_BYTES; i++) h = (h ^ c->pixels[i]) * 1099511628211ull;
    seen.push_back({elapsed, h});
}

void install_pattern_show(int32_t length_us) {
    // static keeps the stages alive after this call returns. The first stage starts at 0 and lasts
    // 1999000000 us, past any length the tests give, drawing into the frame buffer. The second,
    // led by -1, ends the layer.
    static Stage layer[2] = {{0, 0, 1999000000, pattern_init, pattern_render, fx_nothing_done, -1,
                              -1, SLOT_FRAME_BUFFER, nullptr, nullptr},
                             {-1, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr}};
    Stage *layers[1] = {layer};
    timeline_install(layers, 1, length_us);
}

std::string slurp(const std::string &path) {
    return qv_slurp(path);
}

void spit(const std::string &path, const std::string &bytes) {
    // Writes in binary mode and replaces any existing file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder for one test, with the data the pattern show reads.
struct Folder {
    std::string dir;
    std::string border, sample;
    // Cleared first, so a file left by an earlier run cannot make a test pass. The folder is not
    // removed afterwards.
    explicit Folder(const char *name) : dir(testing::TempDir() + "qv_capture_" + name) {
        fs::remove_all(dir);
        fs::create_directories(dir + "/gfx");
        fs::create_directories(dir + "/sfx");
        // 320 × 200 pixels of four bytes, 256000 bytes. Byte 0 is not shown. The other three vary
        // with x and y, so a shifted or misscaled border fails the comparison.
        for (int i = 0; i < 320 * 200; i++) {
            int x = i % 320, y = i / 320;
            border += {(char)0x55, (char)(x * 4 / 5), (char)(y * 5 / 4), (char)((x + y) * 7)};
        }
        // Wrapped to a byte, the pattern does not repeat within a 1024-byte buffer, so feeding
        // from a wrong offset shows.
        for (int i = 0; i < SAMPLE_BYTES; i++) sample += (char)(i * 37 + (i >> 8));
        spit(dir + "/gfx/border.chk", border);
        spit(dir + "/sfx/sample.raw", sample);
    }
    std::string operator/(const std::string &name) const { return dir + "/" + name; }
    // render = false gives a live run. The data always comes from this folder.
    ShowOptions options(bool render = true) const {
        ShowOptions o;
        o.render = render;
        o.data_dir = dir;
        return o;
    }
};

int run_show(const ShowOptions &o, int32_t length_us) {
    // The show is installed before seen is cleared, and play_main's exit status is returned.
    install_pattern_show(length_us);
    seen.clear();
    return play_main(o);
}

// What the screen shows for one frame buffer, as 8-bit RGB.
std::vector<uint8_t> expected_screen(const uint8_t *frame, const std::string &border,
                                     bool bordered) {
    // Starts all zero, so any part the border and frame do not cover stays black.
    std::vector<uint8_t> rgb(SCREEN_BYTES, 0);
    // Widens by repeating the top bits: r5 = 31 gives 248 | 7 = 255, and r5 = 16 gives 128 | 4 =
    // 132.
    auto put = [&](int x, int y, int r5, int g6, int b5) {
        uint8_t *p = &rgb[(size_t)(y * 320 + x) * 3];
        p[0] = (uint8_t)(r5 << 3 | r5 >> 2);
        p[1] = (uint8_t)(g6 << 2 | g6 >> 4);
        p[2] = (uint8_t)(b5 << 3 | b5 >> 2);
    };
    auto frame_row = [&](int fy, int sy) {
        for (int x = 0; x < 320; x++) {
            // Each frame pixel x / 2 fills two screen columns, stretching 160 to 320.
            const uint8_t *p = frame + (fy * 160 + x / 2) * 4;
            // Frame channels are 6-bit. Red (p[1]) and blue (p[3]) drop to 5 bits with >> 1, and
            // green (p[2]) keeps all 6.
            put(x, sy, p[1] >> 1, p[2], p[3] >> 1);
        }
    };
    if (bordered) {
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                const uint8_t *p = (const uint8_t *)border.data() + (y * 320 + x) * 4;
                // Border channels are 8-bit and are cut to 5-6-5 with >> 3, >> 2, >> 3. The border
                // fills screen rows 20..219.
                put(x, 20 + y, p[1] >> 3, p[2] >> 2, p[3] >> 3);
            }
        // The frame goes over the border in rows 56..183, centred: (240 - 128) / 2 = 56.
        for (int y = 0; y < 128; y++) frame_row(y, 56 + y);
    } else {
        // Each frame row from 4 to 123 fills two screen rows. That is 120 of the 128 rows, with
        // four dropped at the top and four at the bottom.
        for (int y = 0; y < 240; y++) frame_row(4 + y / 2, y);
    }
    return rgb;
}

std::vector<uint8_t> read_png(const std::string &path) {
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    // An empty result never equals the expected screen, so a failed read fails the comparison.
    if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
    EXPECT_EQ(img.width, 320u);
    EXPECT_EQ(img.height, 240u);
    // The colormap flag is masked, so a palette PNG is accepted too. libpng is then asked to give
    // plain RGB either way.
    EXPECT_EQ(img.format & ~PNG_FORMAT_FLAG_COLORMAP, (png_uint_32)PNG_FORMAT_RGB)
        << "an RGB or palette picture";
    img.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) return {};
    return rgb;
}

// Decodes one C444 full-range frame and rounds each channel to the nearest
// 5- or 6-bit level, widened again: the screen it was made from.
std::vector<uint8_t> decode_y4m_frame(const uint8_t *yuv) {
    const int n = 320 * 240;
    std::vector<uint8_t> rgb(SCREEN_BYTES);
    // Tries all 32 or 64 widened levels and keeps the nearest. Colour-conversion error smaller
    // than half a level step gives back the exact screen value.
    auto nearest = [](double v, int bits) {
        int best = 0, levels = 1 << bits;
        double best_d = 1e9;
        for (int i = 0; i < levels; i++) {
            int w = bits == 5 ? (i << 3 | i >> 2) : (i << 2 | i >> 4);
            if (std::fabs(w - v) < best_d) best_d = std::fabs(w - v), best = w;
        }
        return (uint8_t)best;
    };
    for (int i = 0; i < n; i++) {
        // The Y, Cb and Cr planes are n bytes each. The coefficients are the full-range BT.601
        // inverse.
        double y = yuv[i], cb = yuv[n + i] - 128.0, cr = yuv[2 * n + i] - 128.0;
        rgb[i * 3] = nearest(y + 1.402 * cr, 5);
        rgb[i * 3 + 1] = nearest(y - 0.344136 * cb - 0.714136 * cr, 6);
        rgb[i * 3 + 2] = nearest(y + 1.772 * cb, 5);
    }
    return rgb;
}

std::string y4m_header(int fps) {
    // 320 × 240 at fps frames a second, progressive, square pixels, 4:4:4 and full range.
    return "YUV4MPEG2 W320 H240 F" + std::to_string(fps) + ":1 Ip A1:1 C444 XCOLORRANGE=FULL\n";
}

// The frames of a Y4M file after its header, checked to be whole.
std::vector<std::string> y4m_frames(const std::string &y4m, const std::string &header) {
    std::vector<std::string> out;
    EXPECT_EQ(y4m.substr(0, header.size()), header);
    // "FRAME\n" is 6 bytes, then three 320 × 240 planes: 230406 bytes a frame.
    const size_t frame = 6 + 320 * 240 * 3;
    // A cut-off last frame leaves a remainder and fails here. The loop below drops it.
    EXPECT_EQ((y4m.size() - header.size()) % frame, 0u);
    for (size_t at = header.size(); at + frame <= y4m.size(); at += frame) {
        EXPECT_EQ(y4m.substr(at, 6), "FRAME\n");
        out.push_back(y4m.substr(at + 6, frame - 6));
    }
    return out;
}

// One time per line, in microseconds. Returns the path so the call can be assigned straight to an
// option.
std::string times_file(const std::string &path, const std::vector<int32_t> &times) {
    std::string text;
    for (int32_t t : times) text += std::to_string(t) + "\n";
    spit(path, text);
    return path;
}

} // namespace

TEST(Capture, PngAndY4mHoldTheScreenInBothPresentations) {
    Folder d("screens");
    for (int bordered : {1, 0}) {
        ShowOptions o = d.options();
        o.with_borders = bordered;
        o.fps = 10;
        // Pass 1 writes out/png1 and pass 0 writes out/png0. The Y4M and dump files are
        // overwritten each pass.
        o.png_dir = d / ("out/png" + std::to_string(bordered)); // made with its parent
        o.y4m_file = d / "out.y4m";
        o.dump_file = d / "frames.raw";
        // 500000 us at 10 a second gives frames at 0, 0.1, ..., 0.4 s: five frames.
        ASSERT_EQ(run_show(o, 500000), 0);
        std::string dump = slurp(o.dump_file);
        ASSERT_EQ(dump.size(), 5u * FRAME_BYTES);
        std::vector<std::string> yuv = y4m_frames(slurp(o.y4m_file), y4m_header(10));
        ASSERT_EQ(yuv.size(), 5u);
        for (int k = 0; k < 5; k++) {
            std::vector<uint8_t> want =
                expected_screen((const uint8_t *)dump.data() + k * FRAME_BYTES, d.border, bordered);
            char name[32];
            snprintf(name, sizeof name, "/frame_%06d.png", k);
            // PNG pixels must match exactly. Y4M pixels match only after decode_y4m_frame rounds
            // them back to 5-6-5 levels.
            EXPECT_TRUE(read_png(o.png_dir + name) == want) << "bordered " << bordered << " " << k;
            EXPECT_TRUE(decode_y4m_frame((const uint8_t *)yuv[k].data()) == want) << k;
        }
        // No sixth frame: the show ends before 0.5 s.
        EXPECT_FALSE(fs::exists(o.png_dir + "/frame_000005.png"));
    }
}

// A --times render makes a constant-rate stream: each output frame shows the
// last rendered frame at or before its time.
TEST(Capture, TimesAreResampledToTheStreamRate) {
    Folder d("resample");
    ShowOptions o = d.options();
    o.fps = 10;
    o.times_file = times_file(d / "times.txt", {20000, 30000, 250000, 420000, 430000});
    o.y4m_file = d / "out.y4m";
    o.dump_file = d / "frames.raw";
    // The times file, not this length, decides which frames are drawn.
    ASSERT_EQ(run_show(o, SHOW_LENGTH_US), 0);
    std::string dump = slurp(o.dump_file);
    ASSERT_EQ(dump.size(), 5u * FRAME_BYTES);
    // Output frames at 0, 0.1, ... 0.4 s (the last rendered frame at 0.43 s comes after 0.4 s).
    std::vector<std::string> yuv = y4m_frames(slurp(o.y4m_file), y4m_header(10));
    ASSERT_EQ(yuv.size(), 5u);
    // Output frame j is at j × 0.1 s. At 0.1 s the last rendered frame is at 0.03 s (index 1), and
    // at 0.3 s it is at 0.25 s (index 2). At 0 s none has come yet, so the first rendered frame is
    // shown.
    const int shows[5] = {0, 1, 1, 2, 2};
    for (int j = 0; j < 5; j++) {
        auto frame = (const uint8_t *)dump.data() + shows[j] * FRAME_BYTES;
        EXPECT_TRUE(decode_y4m_frame((const uint8_t *)yuv[j].data()) ==
                    expected_screen(frame, d.border, true))
            << j;
    }
}

// The WAV holds what the audio callback hands out from show time 0, in whole
// buffers covering the render, stored unsigned.
TEST(Capture, WavHoldsTheBytesTheCallbackHandsOut) {
    Folder d("wav");
    FileBlock scaled;
    std::vector<uint8_t> data(d.sample.begin(), d.sample.end());
    // The player hears the sample through s_scale, so the expected bytes come from a scaled copy.
    for (uint8_t &b : data) b = (uint8_t)s_scale((int8_t)b);
    scaled.data = data.data();
    scaled.size = (int32_t)data.size();

    // buffers is rounded up to cover the output. Example: 18 frames at 25 a second last 0.72 s,
    // which is 7938 bytes or 7.75 buffers, so 8.
    struct Case {
        int fps;
        int32_t length_us;
        std::vector<int32_t> times;
        int buffers;
    } cases[] = {
        {10, 500000, {}, 6},                          // 0.5 s: 5.38 buffers
        {60, 3000000, {}, 33},                        // 3 s: 32.3 buffers
        {25, SHOW_LENGTH_US, {0, 123456, 700000}, 8}, // 18 frames at 25 a second
    };
    for (const Case &c : cases) {
        ShowOptions o = d.options();
        o.fps = c.fps;
        o.wav_file = d / "out.wav";
        if (!c.times.empty()) o.times_file = times_file(d / "times.txt", c.times);
        ASSERT_EQ(run_show(o, c.length_us), 0);
        std::string wav = slurp(o.wav_file);
        // The 44-byte header, then 1024 bytes for each buffer.
        ASSERT_EQ(wav.size(), 44u + c.buffers * 1024u) << c.fps;
        auto u32 = [&](int at) {
            return (uint32_t)(uint8_t)wav[at] | (uint32_t)(uint8_t)wav[at + 1] << 8 |
                   (uint32_t)(uint8_t)wav[at + 2] << 16 | (uint32_t)(uint8_t)wav[at + 3] << 24;
        };
        // The RIFF, WAVE, "fmt " and data chunk ids sit at the fixed offsets of a 44-byte header.
        EXPECT_EQ(wav.substr(0, 4) + wav.substr(8, 8) + wav.substr(36, 4), "RIFFWAVEfmt data");
        // The RIFF size counts everything after its own 8 bytes.
        EXPECT_EQ(u32(4), wav.size() - 8);
        EXPECT_EQ(u32(16), 16u);
        EXPECT_EQ(u32(20), 1u | 1u << 16); // PCM, mono
        // Sample rate and byte rate are both 11025, since each sample is one byte.
        EXPECT_EQ(u32(24), 11025u);
        EXPECT_EQ(u32(28), 11025u);
        EXPECT_EQ(u32(32), 1u | 8u << 16); // one byte a frame, 8 bits
        EXPECT_EQ(u32(40), c.buffers * 1024u);

        // The scaled copy stands in as the global sample, fed from position 0 as the audio
        // callback would be. The program's own sample is put back afterwards.
        FileBlock *kept = sample;
        sample = &scaled;
        sample_pos = 0;
        std::string want;
        for (int i = 0; i < c.buffers; i++) {
            uint8_t buf[SOUND_BUFFER];
            s_feed(nullptr, buf, SOUND_BUFFER);
            // s_feed's bytes are signed. Adding 128 gives the WAV's unsigned form, where silence
            // is 128.
            for (uint8_t b : buf) want += (char)(uint8_t)(b + 128);
        }
        sample = kept;
        EXPECT_TRUE(wav.substr(44) == want) << c.fps;
        // After four whole buffers only 904 bytes remain and are never played, so the fifth buffer
        // is all silence.
        EXPECT_EQ(wav.substr(44 + 4096, 1024), std::string(1024, (char)128)) << "silence";
    }
}

TEST(Capture, StreamAndSoundLengths) {
    EXPECT_EQ(capture_out_frames(184983333, 60), 11100); // the whole show at 60 a second
    EXPECT_EQ(capture_sound_buffers(11100, 60), 1992);   // 185 s = 1991.6 buffers
    // Frame 0 sits at time 0, so a zero length still gives one frame, while a negative length
    // below gives none.
    EXPECT_EQ(capture_out_frames(0, 60), 1);
    EXPECT_EQ(capture_out_frames(16665, 60), 1);
    EXPECT_EQ(capture_out_frames(16666, 60), 2); // frame 1 is at floor(1e6 / 60)
    EXPECT_EQ(capture_out_frames(-1, 60), 0);
    EXPECT_EQ(capture_sound_buffers(0, 60), 0);
    // Live starts land on the nearest whole buffer (1,024 bytes = 92,880 us).
    EXPECT_EQ(capture_sound_start(0), 0);
    // Half a buffer is 46440 us, so 46439 rounds down to 0 and 46441 rounds up to 1024. 1000000 us
    // is 10.77 buffers, so it rounds to 11.
    EXPECT_EQ(capture_sound_start(46439), 0);
    EXPECT_EQ(capture_sound_start(46441), 1024);
    EXPECT_EQ(capture_sound_start(1000000), 11 * 1024);
}

// A screenshot renders the frames up to its time and equals that frame of a full render.
TEST(Capture, ScreenshotEqualsTheFrameOfAFullRender) {
    Folder d("shot");
    for (int bordered : {1, 0}) {
        ShowOptions full = d.options();
        full.fps = 10;
        full.with_borders = bordered;
        full.png_dir = d / ("full" + std::to_string(bordered));
        ASSERT_EQ(run_show(full, 1000000), 0);
        // Kept because run_show clears seen.
        std::vector<Seen> all = seen;
        for (int32_t at : {350000, 300000, 0, 999999}) {
            ShowOptions o = d.options();
            o.fps = 10;
            o.with_borders = bordered;
            o.screenshot_us = at;
            o.screenshot_file = d / "shot.png";
            ASSERT_EQ(run_show(o, 1000000), 0);
            // Frame k is at k × 100000 us, so a shot at 350000 shows frame 3. A shot at or past
            // the end falls on frame 9.
            int k = at >= 1000000 ? 9 : at / 100000;
            char name[32];
            snprintf(name, sizeof name, "/frame_%06d.png", k);
            EXPECT_EQ(slurp(o.screenshot_file), slurp(full.png_dir + name)) << at;
            EXPECT_EQ(seen.size(), (size_t)k + 1) << "renders up to the screenshot only";
            // Each frame drawn for the shot, with its carried history, matches the full render's
            // frame.
            EXPECT_TRUE(std::equal(seen.begin(), seen.end(), all.begin()));
        }
    }
}

// A live run (SDL's dummy drivers) records its show times; rendering them
// gives the same frames. A later start records the frames it ran unseen too.
TEST(Capture, RecordedLiveTimesReplayFrameForFrame) {
    Folder d("record");
    for (int32_t start : {0, 500000}) {
        // A live run with no window and no sound. The length start + 250000 gives a quarter second
        // of play after the start.
        ShowOptions live = d.options(false);
        live.headless = true;
        live.sound = false;
        live.start_us = start;
        live.record_times_file = d / "run.txt";
        ASSERT_EQ(run_show(live, start + 250000), 0);
        std::vector<Seen> played = seen;
        ASSERT_GT(played.size(), 2u);

        std::vector<int32_t> times;
        std::string error;
        ASSERT_TRUE(show_read_times(live.record_times_file, times, error)) << error;
        ASSERT_EQ(times.size(), played.size());
        for (size_t i = 0; i < times.size(); i++) EXPECT_EQ(times[i], played[i].elapsed);
        size_t ahead = 0;
        while (ahead < times.size() && times[ahead] < start) ahead++;
        // 0.5 s at 60 a second is 30 frames. show_time_at gives the time of each one.
        EXPECT_EQ(ahead, start ? 30u : 0u) << "the part before the start, at 60 a second";
        for (size_t i = 0; i < ahead; i++) EXPECT_EQ(times[i], show_time_at((int64_t)i, 60));
        if (start) {
            // 500000 us is 5.38 buffers, so sound starts at buffer 5, byte 5120.
            EXPECT_EQ(sample_pos, 5 * 1024) << "sound from the nearest whole buffer";
        }

        ShowOptions replay = d.options();
        replay.times_file = live.record_times_file;
        // SHOW_LENGTH_US is only a ceiling here; the times file decides every frame.
        ASSERT_EQ(run_show(replay, SHOW_LENGTH_US), 0);
        // Equal times and hashes also mean the carried history matched, so the replay drew the
        // same sequence.
        EXPECT_TRUE(seen == played);
    }
}

// With ffmpeg installed: a scaled video of the right size and length, with
// the pictures and a sound track.
TEST(Capture, VideoThroughFfmpeg) {
    // Skipped, not failed, on machines without ffmpeg.
    if (!capture_find_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    Folder d("video");
    ShowOptions o = d.options();
    o.fps = 10;
    // Scale 2 doubles the screen to 640 × 480.
    o.scale = 2;
    o.video_file = d / "show.mp4";
    o.dump_file = d / "frames.raw";
    ASSERT_EQ(run_show(o, 1000000), 0);
    std::string dump = slurp(o.dump_file);
    std::string cmd = "ffmpeg -v error -i " + o.video_file + " -f rawvideo -pix_fmt rgb24 -";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string raw;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) raw.append(buf, n);
    pclose(p);
    const size_t big = 640 * 480 * 3;
    // 1 s at 10 a second gives 10 frames of 640 × 480 × 3 bytes.
    ASSERT_EQ(raw.size(), 10 * big);
    for (int k = 0; k < 10; k++) {
        std::vector<uint8_t> want =
            expected_screen((const uint8_t *)dump.data() + k * FRAME_BYTES, d.border, true);
        double diff = 0;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                for (int c = 0; c < 3; c++)
                    diff += std::abs((int)(uint8_t)raw[k * big + (y * 640 + x) * 3 + c] -
                                     (int)want[((y / 2) * 320 + x / 2) * 3 + c]);
        EXPECT_LT(diff / big, 4.0) << "frame " << k;
    }
    cmd =
        "ffprobe -v error -select_streams a -show_entries stream=codec_type,duration -of csv=p=0 " +
        o.video_file;
    p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    raw.clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) raw.append(buf, n);
    pclose(p);
    double secs = 0;
    // ffprobe prints "audio,<seconds>" for the sound stream, which should last about the 1 s
    // rendered.
    ASSERT_EQ(sscanf(raw.c_str(), "audio,%lf", &secs), 1) << raw;
    EXPECT_NEAR(secs, 1.0, 0.1);
}

TEST(CaptureProgram, MissingFfmpegStopsBeforeTheShow) {
    Folder d("noffmpeg");
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    fs::create_directories(d / "bin");
    // Only programs looked up on PATH go missing: qv_run names quorvane by its full path, and
    // popen runs /bin/sh. PATH is put back right after the run.
    setenv("PATH", (d / "bin").c_str(), 1);
    RunResult r =
        qv_run("--render --data " + d.dir + " --video " + (d / "show.mp4"), false, d / "err.txt");
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "") << "nothing rendered";
    EXPECT_EQ(slurp(d / "err.txt"),
              "quorvane: ffmpeg not found: --video needs it; install it with apt-get install "
              "ffmpeg\n");
    EXPECT_FALSE(fs::exists(d / "show.mp4"));
}

TEST(CaptureProgram, UnwritableOutputsStopBeforeTheShow) {
    Folder d("unwritable");
    spit(d / "plain", "x");
    std::string no = d / "missing/dir/";
    // A PNG folder under a plain file, a PNG folder that is itself a file, and outputs in a
    // missing directory. Each must stop with a "cannot" message naming the path, before anything
    // is rendered.
    for (std::string args :
         {"--render --png " + (d / "plain/png"), "--render --png " + (d / "plain"),
          "--render --y4m " + no + "a.y4m", "--render --wav " + no + "a.wav",
          "--screenshot 1 " + no + "a.png", "--record-times " + no + "t.txt --headless -nosound"}) {
        RunResult r = qv_run("--data " + d.dir + " " + args, false, d / "err.txt");
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        std::string err = slurp(d / "err.txt");
        EXPECT_EQ(err.rfind("quorvane: cannot ", 0), 0u) << err;
        EXPECT_NE(err.find(d.dir), std::string::npos) << err;
    }
}

TEST(CaptureProgram, BadCaptureOptionsGiveUsage) {
    std::string err = testing::TempDir() + "qv_capture_usage.txt";
    for (const char *args : {"--png",
                             "--render --y4m",
                             "--scale 0",
                             "--scale 17",
                             "--scale 2x",
                             "--presentation sideways",
                             "--presentation",
                             "--screenshot 1",
                             "--screenshot x a.png",
                             "--screenshot -1 a.png",
                             "--start -2",
                             "--length nan",
                             "--start 3000",
                             "--png d",
                             "--wav a.wav",
                             "--video a.mp4",
                             "--render --dump - --y4m -",
                             "--every 2",
                             "--render --every 0",
                             "--max-fps 0",
                             "--render --watch",
                             "--render --keys k.txt"}) {
        // Usage errors exit with 2, not the 1 of fatal errors. The error file is overwritten on
        // every run.
        RunResult r = qv_run(args, false, err);
        EXPECT_EQ(r.status, 2) << args;
        std::string text = qv_slurp(err);
        EXPECT_EQ(text.rfind("quorvane: ", 0), 0u) << args << ": " << text;
        EXPECT_NE(text.find("usage: quorvane"), std::string::npos) << args;
    }
}

// A render that captures nothing skips presenting the screen; the frames it
// draws are the same as those of a render that writes every screen as PNG,
// in both presentations (the built-in show, through its first seconds).
TEST(CaptureProgram, DumpIsTheSameWithAndWithoutPictures) {
    Folder d("dumppng");
    const std::string data = std::string(" --data ") + QV_BINARY_DIR + "/data --render --length 2";
    for (const char *mode : {"bordered", "doubled"}) {
        const std::string common = data + " --presentation " + mode + " --dump -";
        // Only hashes are kept. 2 s at 60 a second is 120 frames, so frame_000119.png is the last.
        RunResult alone = qv_run(common, true);
        RunResult with_png = qv_run(common + " --png " + (d / mode), true);
        ASSERT_EQ(alone.status, 0) << mode;
        ASSERT_EQ(with_png.status, 0) << mode;
        EXPECT_EQ(alone.bytes, 120u * FRAME_BYTES) << mode;
        EXPECT_EQ(alone.hash, with_png.hash) << mode;
        EXPECT_TRUE(fs::exists((d / mode) + "/frame_000119.png")) << mode;
    }
}

// PNG frames: a palette picture up to 256 colours, RGB beyond, the same
// pixels either way and the same bytes whatever the number of workers.
TEST(Capture, PngFramesHoldTheScreenWhateverItsColoursAndTheWorkers) {
    Folder d("png_frames");
    struct Case {
        const char *name;
        uint32_t mul, colours; // pixel i is (i * mul) % colours, then spread over 16 bits
        int colour_type;
    } cases[] = {{"one colour", 0, 1, 3},
                 {"256 colours", 7, 256, 3},
                 {"257 colours", 7, 257, 2},
                 {"every colour", 40503, 65536, 2}};
    std::vector<std::vector<uint16_t>> screens;
    for (const Case &c : cases) {
        std::vector<uint16_t> s(320 * 240);
        for (uint32_t i = 0; i < s.size(); i++)
            s[i] =
                (uint16_t)((uint64_t)(i * c.mul % c.colours) * 65535 / std::max(1u, c.colours - 1));
        screens.push_back(s);
    }
    // The same screens are written with one and with three workers, and the files must be byte for
    // byte the same.
    for (int threads : {1, 3}) {
        png_frames_start(threads);
        for (size_t k = 0; k < screens.size(); k++)
            png_frames_add(d / (std::to_string(threads) + "_" + std::to_string(k) + ".png"),
                           screens[k].data());
        png_frames_finish();
        std::string error;
        EXPECT_FALSE(png_frames_error(error)) << error;
    }
    for (size_t k = 0; k < screens.size(); k++) {
        std::vector<uint8_t> want(SCREEN_BYTES);
        for (int i = 0; i < 320 * 240; i++) {
            // Splits each 16-bit value into 5-6-5 and widens it as expected_screen does.
            uint32_t c = screens[k][i], r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
            want[3 * i] = (uint8_t)(r5 << 3 | r5 >> 2);
            want[3 * i + 1] = (uint8_t)(g6 << 2 | g6 >> 4);
            want[3 * i + 2] = (uint8_t)(b5 << 3 | b5 >> 2);
        }
        const std::string one = slurp(d / ("1_" + std::to_string(k) + ".png"));
        EXPECT_EQ(slurp(d / ("3_" + std::to_string(k) + ".png")), one) << cases[k].name;
        ASSERT_GT(one.size(), 25u);
        // Byte 25 is the IHDR colour type: 8 signature + 4 length + 4 type + 4 width + 4 height +
        // 1 bit depth = 25.
        EXPECT_EQ(one[25], cases[k].colour_type) << cases[k].name; // the header's colour type
        EXPECT_TRUE(read_png(d / ("1_" + std::to_string(k) + ".png")) == want) << cases[k].name;
    }
}

// Many more frames than the workers have slots, quick and slow ones mixed so
// that they finish out of order: every file holds its own frame.
TEST(Capture, PngFramesKeepEachFrameThroughTheRing) {
    Folder d("png_ring");
    std::vector<std::vector<uint16_t>> screens;
    for (int k = 0; k < 60; k++) {
        std::vector<uint16_t> s(320 * 240, (uint16_t)(k * 1000));
        // Every third screen is full noise and slow to compress, while the rest are flat and
        // quick, so two workers finish out of order.
        if (k % 3 == 0)
            for (uint32_t i = 0; i < s.size(); i++) s[i] = (uint16_t)(i * 40503u + (uint32_t)k);
        screens.push_back(s);
    }
    png_frames_start(2);
    for (size_t k = 0; k < screens.size(); k++)
        png_frames_add(d / (std::to_string(k) + ".png"), screens[k].data());
    png_frames_finish();
    std::string error;
    EXPECT_FALSE(png_frames_error(error)) << error;
    std::vector<uint8_t> want;
    for (size_t k = 0; k < screens.size(); k++) {
        // The in-process encoding of each screen is the reference for its file.
        png_encode_screen(screens[k].data(), want);
        ASSERT_TRUE(slurp(d / (std::to_string(k) + ".png")) ==
                    std::string(want.begin(), want.end()))
            << "frame " << k;
    }
}

// A file that cannot be written is reported by name, and the frames after it
// are not written (the files stay a gapless run from the first frame).
TEST(Capture, PngFramesStopAtTheFirstFileThatCannotBeWritten) {
    Folder d("png_fail");
    std::vector<uint16_t> screen(320 * 240, 0x1234);
    png_frames_start(2);
    png_frames_add(d / "0.png", screen.data());
    // The missing subdirectory makes the second file fail. The third must not appear, even though
    // a worker could have written it.
    png_frames_add(d / "missing/1.png", screen.data());
    png_frames_add(d / "2.png", screen.data());
    png_frames_finish();
    std::string error;
    ASSERT_TRUE(png_frames_error(error));
    // The error names the file and gives the system's text for the failure.
    EXPECT_EQ(error, "Cannot write " + d / "missing/1.png" + ": No such file or directory");
    EXPECT_TRUE(fs::exists(d / "0.png"));
    EXPECT_FALSE(fs::exists(d / "2.png"));
}
