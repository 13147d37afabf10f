// test_platform.cpp: bitmaps and slots, the PCX decoder, colour conversion,
// the scaling table and the sound callback.
#include "qv_test.h"

#include "platform/g_screen.h"
#include "platform/px_kernels.h"
#include "platform/i_input.h"
#include "platform/m_pcx.h"
#include "platform/s_sound.h"
#include "platform/tables.h"

#include <SDL.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

// A PCX header for a w x h picture, then the given pixel stream and palette bytes.
std::vector<uint8_t> pcx(int w, int h, std::vector<uint8_t> stream,
                         std::vector<uint8_t> tail = {}) {
    // Builds a 128-byte header with the standard PCX fields: byte 0 is 10, byte 1 is version 5,
    // byte 2 is 1 for RLE and byte 3 is 8 bits a pixel. The maximum coordinates are stored
    // inclusive and little-endian, so width 8 writes 7 and 0. Byte 65 gives one plane, and bytes
    // 66 and 67 give the bytes per line, equal to the width.
    std::vector<uint8_t> f(128, 0);
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    f[8] = (uint8_t)(w - 1), f[9] = (uint8_t)((w - 1) >> 8);
    f[10] = (uint8_t)(h - 1), f[11] = (uint8_t)((h - 1) >> 8);
    f[65] = 1;
    f[66] = (uint8_t)w, f[67] = (uint8_t)(w >> 8);
    f.insert(f.end(), stream.begin(), stream.end());
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
}

// The name "t.pcx" is what each fatal message of the decoder ends with, after a colon.
Bitmap *decode(const std::vector<uint8_t> &f) {
    return pcx_decode(f.data(), f.size(), "t.pcx");
}

} // namespace

TEST(Bitmaps, WorkBitmapSizesAndSlots) {
    // Depth 18 is direct colour, four bytes a pixel and no palette, and it starts zeroed over all
    // 160 x 128 x 4 bytes. Depth 8 gets both a working palette and a master palette.
    TestBitmap d(160, 128, 18), p(160, 128, 8);
    EXPECT_EQ(d->palette, nullptr);
    EXPECT_EQ(d->master_palette, nullptr);
    ASSERT_NE(p->palette, nullptr);
    ASSERT_NE(p->master_palette, nullptr);
    for (int i = 0; i < 160 * 128 * 4; i++) ASSERT_EQ(d->pixels[i], 0);
    // Slot -1 gives null, but 170 is inside the range and empty, while 200 is past the last slot;
    // these two fail with different messages.
    EXPECT_EQ(get_slot(-1), nullptr);
    EXPECT_FATAL(get_slot(170), "Slot 170 holds no picture");
    EXPECT_FATAL(get_slot(200), "Slot 200 does not exist (slots are 0 to 199)");
    EXPECT_STREQ(textnames[9], "gfx/11.pcx");
    EXPECT_STREQ(textnames[53], "gfx/m11.pcx");
    EXPECT_STREQ(textnames[82], "gfx/t11.pcx");
    EXPECT_STREQ(textnames[129], "gfx/ithreee.pcx");
    EXPECT_STREQ(textnames[168], "gfx/dead3.pcx");
}

// Only the work slots, from PICTURE_SLOTS up to SLOT_COUNT, are built here. free_slots at the end
// keeps them from leaking into later tests.
TEST(Slots, WorkBitmapsAreMadeAsCatalogued) {
    create_work_slots();
    for (int n = PICTURE_SLOTS; n < SLOT_COUNT; n++) {
        const SlotEntry &e = slot_catalogue[n];
        ASSERT_NE(textures[n], nullptr) << n;
        EXPECT_EQ(textures[n]->width, e.width) << n;
        EXPECT_EQ(textures[n]->height, e.height) << n;
        EXPECT_EQ(textures[n]->depth, e.depth) << n;
        EXPECT_EQ(textures[n]->palette == nullptr, e.depth == 18) << n;
    }
    EXPECT_EQ(get_slot(SLOT_FRAME_BUFFER)->width, 160);
    EXPECT_EQ(get_slot(SLOT_FRAME_BUFFER)->depth, 18);
    EXPECT_EQ(get_slot(SLOT_PLANE_TARGET)->depth, 8);
    free_slots();
}

// The slot table of docs/timeline.md is the catalogue, slots of the same
// description in one row.
TEST(Slots, DocsTableIsTheCatalogue) {
    // Files are compared only for being present or absent, so consecutive picture slots with
    // different file names still fold into one row, shown as a first-to-last file range.
    auto same = [](const SlotEntry &a, const SlotEntry &b) {
        auto text = [](const char *s) { return std::string(s ? s : ""); };
        return a.kind == b.kind && a.width == b.width && a.height == b.height &&
               a.depth == b.depth && !a.file == !b.file && text(a.role) == text(b.role);
    };
    std::string table = "| Slots | Kind | Size | Colour | Built-in files | Role in the built-in "
                        "show |\n|---|---|---|---|---|---|\n";
    // Each pass takes the longest run of equal entries starting at first, then continues after it.
    // For example, five equal work slots from 180 give the single row "180 to 184".
    for (int first = 0, last; first < SLOT_COUNT; first = last + 1) {
        const SlotEntry &e = slot_catalogue[first];
        last = first;
        while (last + 1 < SLOT_COUNT && same(slot_catalogue[last + 1], e)) last++;
        auto range = [&](const std::string &a, const std::string &b) {
            return first == last ? a : a + " to " + b;
        };
        // A width of 0 in the catalogue means the slot takes any size.
        std::string size =
            e.width ? std::to_string(e.width) + " x " + std::to_string(e.height) : "any";
        std::string files = e.file ? range(std::string("`") + e.file + "`",
                                           std::string("`") + slot_catalogue[last].file + "`")
                                   : "none";
        table += "| " + range(std::to_string(first), std::to_string(last)) + " | " +
                 (e.kind == SLOT_WORK ? "work" : "picture") + " | " + size + " | " +
                 (e.depth == 18 ? "direct" : "palette") + " | " + files + " | " +
                 (e.role ? e.role : "") + " |\n";
    }
    // If the file cannot be opened, doc is empty, the search fails, and the message prints the
    // whole expected table.
    std::ifstream in(QV_SOURCE_DIR "/docs/timeline.md");
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(doc.find(table), std::string::npos) << "docs/timeline.md should hold:\n" << table;
}

TEST(Pcx, RunsLiteralsAndPalette) {
    // 0xC1 0x05: one 5; 0xC0 0x07: nothing; 0xBF: literal 191; 0xC3 0xC8: three 200s;
    // 0xFF 0x00 would be 63 zeros but is cut at the end of the 3 x 3 picture.
    std::vector<uint8_t> pal(769, 0);
    // 12 is the PCX marker byte in front of the 256-colour palette. The RGB bytes 255, 128, 3 are
    // shifted right by 2 into 6-bit channels 63, 32, 0, stored after a leading zero byte.
    pal[0] = 12;
    pal[1] = 255, pal[2] = 128, pal[3] = 3;
    Bitmap *b = decode(pcx(3, 3, {0xC1, 0x05, 0xC0, 0x07, 0xBF, 0xC3, 0xC8, 0xFF, 0x00}, pal));
    ASSERT_EQ(b->width, 3);
    ASSERT_EQ(b->height, 3);
    EXPECT_EQ(b->depth, 8);
    const uint8_t want[9] = {5, 191, 200, 200, 200, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(b->pixels, want, 9));
    const uint8_t entry[4] = {0, 63, 32, 0};
    EXPECT_EQ(0, memcmp(b->palette, entry, 4));
    // Right after decoding, the master palette is a full 1024-byte copy of the working palette.
    EXPECT_EQ(0, memcmp(b->palette, b->master_palette, 1024));
    m_freebitmap(b);
}

// Long pictures go through the sixteen-byte path: random streams of
// literals and runs (empty ones and values that look like markers too),
// against the format read one byte at a time; the last run is cut at the
// end, and the stream may stop anywhere, even between a marker and its value.
TEST(Pcx, LongStreamsDecodeAsReadByteByByte) {
    // The fixed seed makes all 40 cases repeatable. Widths run from 37 to 466 and heights from 3
    // to 9.
    std::mt19937 rng(5);
    for (int k = 0; k < 40; k++) {
        const int w = 37 + k * 11, h = 3 + k % 7, total = w * h;
        std::vector<uint8_t> stream;
        // The stream is made to cover at least 80 pixels more than the picture, so the last run
        // usually spills past the end.
        for (int n = 0; n < total + 80;) {
            if (rng() % 3) {
                stream.push_back((uint8_t)(rng() % 0xC0));
                n++;
            } else {
                const int count = (int)(rng() % 64);
                stream.push_back((uint8_t)(0xC0 | count));
                // The run value is any byte, including values of 0xC0 and above that would read as
                // a marker if taken as a literal.
                stream.push_back((uint8_t)rng());
                n += count;
            }
        }
        // For k = 3, 7, 11 and so on, the stream is cut to 40% to 80% of its length. For example,
        // k = 3 keeps 7 tenths.
        if (k % 4 == 3) stream.resize(stream.size() * (k % 5 + 4) / 10); // ends early
        std::vector<uint8_t> want(total, 255);
        size_t pos = 0;
        // Past the end, next still advances and returns 255. A missing byte therefore reads as a
        // 255 marker with count 63, and its value also reads as 255.
        auto next = [&] { return pos < stream.size() ? stream[pos++] : (pos++, (uint8_t)255); };
        for (int n = 0; n < total;) {
            uint8_t v = next();
            if (v < 0xC0) {
                want[n++] = v;
                continue;
            }
            uint8_t value = next();
            for (int c = v & 63; c > 0 && n < total; c--) want[n++] = value;
        }
        Bitmap *b = decode(pcx(w, h, stream));
        ASSERT_EQ(0, memcmp(b->pixels, want.data(), want.size())) << k;
        m_freebitmap(b);
    }
}

// After the two literals, every remaining pixel comes from bytes past the end of the file.
TEST(Pcx, FileEndingEarlyReadsAs255) {
    Bitmap *b = decode(pcx(128, 128, {0x01, 0x02}));
    EXPECT_EQ(b->width * b->height, 16384);
    EXPECT_EQ(b->pixels[0], 1);
    EXPECT_EQ(b->pixels[1], 2);
    EXPECT_EQ(b->pixels[2], 255); // 0xFF 0xFF runs of 63 pixels of 255
    EXPECT_EQ(b->pixels[16383], 255);
    // The missing palette bytes read as 255 as well, so entry 255's red channel comes out as 255
    // >> 2 = 63.
    EXPECT_EQ(b->palette[4 * 255 + 1], 63);
    m_freebitmap(b);
}

TEST(Pcx, RejectsLayoutsItCannotRead) {
    struct Case {
        int offset;
        uint8_t value;
        const char *message;
    } cases[] = {
        {0, 11, "Not an 8-bit single-plane RLE PCX picture:t.pcx"},
        {2, 0, "Not an 8-bit single-plane RLE PCX picture:t.pcx"},
        {3, 4, "Not an 8-bit single-plane RLE PCX picture:t.pcx"},
        {65, 3, "Not an 8-bit single-plane RLE PCX picture:t.pcx"},
        {4, 1, "PCX picture must start at (0,0):t.pcx"},
        {66, 9, "PCX bytes per line differ from the width:t.pcx"},
        {9, 0x40, "PCX picture larger than 16384x16384:t.pcx"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> f = pcx(8, 8, {});
        f[c.offset] = c.value;
        EXPECT_FATAL(decode(f), c.message);
    }
    EXPECT_FATAL(pcx_decode(nullptr, 0, "t.pcx"), "PCX file too short for its header:t.pcx");
}

TEST(Screen, ColourConversions) {
    struct Case {
        uint8_t px[4];
        bool frame; // frame pixel (6 bits a channel) or frame-picture pixel (8 bits)
        uint16_t want;
    } cases[] = {
        {{0, 63, 63, 63}, true, 0xFFFF}, {{0, 1, 1, 1}, true, 0x0020},
        {{9, 62, 0, 63}, true, 0xF81F},  {{0, 255, 255, 255}, false, 0xFFFF},
        {{0, 7, 3, 7}, false, 0},        {{0, 8, 4, 8}, false, 0x0821},
    };
    // px[1], px[2] and px[3] are red, green and blue; px[0] is ignored, as the case with 9 shows.
    // A frame pixel drops one bit from red and blue, so {1,1,1} keeps only green: 0x0020. A border
    // pixel {8,4,8} gives 1, 1, 1 after shifts of 3, 2 and 3, which is 0x0821.
    for (const Case &c : cases)
        EXPECT_EQ(c.frame ? px_frame565(c.px) : px_border565(c.px), c.want)
            << (int)c.px[1] << "," << (int)c.px[2] << "," << (int)c.px[3];
}

TEST(Tables, ScaleTable) {
    Init_Tabs();
    int8_t *first = scale_table;
    // A second Init_Tabs must keep the same table rather than build a new one.
    Init_Tabs();
    EXPECT_EQ(scale_table, first);
    auto at = [](int i, int j) { return scale_table[i * 256 + j]; };
    // Division truncates toward zero: (0 - 128) * 1 / 256 is -0.5, giving 0, while row 2 gives
    // exactly -1.
    EXPECT_EQ(at(255, 0), -127);
    EXPECT_EQ(at(255, 255), 126);
    EXPECT_EQ(at(128, 0), -64);
    EXPECT_EQ(at(1, 0), 0);
    EXPECT_EQ(at(2, 0), -1);
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) ASSERT_EQ(at(i, j), (j - 128) * i / 256) << i << "," << j;
}

TEST(Sound, ScalingAndWholeBuffers) {
    // Samples are scaled by three quarters, truncated toward zero: -1 gives -0.75, which is 0, and
    // 5 gives 3.75, which is 3.
    EXPECT_EQ(s_scale(-128), -96);
    EXPECT_EQ(s_scale(127), 95);
    EXPECT_EQ(s_scale(-1), 0);
    EXPECT_EQ(s_scale(-2), -1);
    EXPECT_EQ(s_scale(5), 3);

    FileBlock fb;
    std::vector<uint8_t> data(100000, 7);
    fb.data = data.data();
    fb.size = (int32_t)data.size();
    sample = &fb;
    sample_pos = 0;
    uint8_t buf[1024];
    int full = 0;
    // Each buffer is prefilled with 0xAA, so any byte left untouched would show. Only whole
    // 1024-byte buffers are played: 100000 / 1024 gives 97 full ones, stopping at 97 x 1024 =
    // 99328. The 672 bytes left over are never played, and each later buffer is silence.
    for (int i = 0; i < 120; i++) {
        memset(buf, 0xAA, sizeof buf);
        s_feed(nullptr, buf, 1024);
        if (buf[0] == 7 && buf[1023] == 7) {
            full++;
        } else {
            ASSERT_TRUE(buf[0] == 0 && buf[1023] == 0);
        }
    }
    EXPECT_EQ(full, 97);
    EXPECT_EQ(sample_pos, 99328);
    // Clears the global so it does not point into a vector that is about to be destroyed.
    sample = nullptr;
}

TEST(Input, KeysActOnReleaseAndSwitchThePresentation) {
    struct Case {
        int type, sym;
        int32_t key, borders, flag; // expected key code and presentation flags afterwards
    } cases[] = {
        {SDL_KEYDOWN, SDLK_ESCAPE, KEY_NONE, 1, -1},
        {SDL_KEYUP, SDLK_ESCAPE, KEY_QUIT, 1, -1},
        {SDL_QUIT, 0, KEY_QUIT, 1, -1},
        {SDL_KEYUP, SDLK_SPACE, KEY_SKIP, 1, -1},
        {SDL_KEYUP, SDLK_DOWN, KEY_NONE, 0, -1},
        {SDL_KEYUP, SDLK_UP, KEY_NONE, 1, 0},
        {SDL_KEYUP, SDLK_a, KEY_NONE, 1, 0},
        {SDL_MOUSEMOTION, 0, KEY_NONE, 1, 0},
    };
    // The cases share this state and run in order. Down turns the borders off, Up turns them back
    // on and sets borderflag to 0, and the later keys must leave both unchanged.
    with_borders = 1;
    borderflag = -1;
    for (const Case &c : cases) {
        EXPECT_EQ(i_translate(c.type, c.sym), c.key) << c.type << " " << c.sym;
        EXPECT_EQ(with_borders, c.borders) << c.type << " " << c.sym;
        EXPECT_EQ(borderflag, c.flag) << c.type << " " << c.sym;
    }
}
