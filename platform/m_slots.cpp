// m_slots.cpp: the slot catalogue and the slot table.
#include "m_slots.h"

// The slot table, one bitmap per slot from 0 to SLOT_COUNT - 1, null until a picture is read or a
// work bitmap made. get_slot fills picture slots on first use, create_work_slots fills the work
// slots, and free_slots frees every entry and sets it back to null.
Bitmap *textures[SLOT_COUNT];
// A file path per picture slot that, when not empty, is used instead of the catalogue's file by
// m_slotname and so by read_slot_picture; an empty string means the catalogue's file.
std::string slotfiles[PICTURE_SLOTS];
// Whether a picture slot's file is loaded with dithering. read_slot_picture passes it for
// whichever file m_slotname names, the catalogue's included.
bool slotdither[PICTURE_SLOTS];
// When not null, the slot's picture is drawn from this look by m_words_bitmap, ahead of slotfiles
// and the catalogue, and m_slotname reports no file name for the slot.
const WordsLook *slotwords[PICTURE_SLOTS];

// One row a slot: file, width, height, depth, kind, role. Picture sizes are
// those the built-in show's effects need (tile maps and the water map
// 256 x 256, backgrounds and credits 128 x 128, scroller pictures as tall as
// their scroll) and that the asset generator draws.
// clang-format off
constexpr SlotEntry slot_catalogue[SLOT_COUNT] = {
    {"gfx/01.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 0
    {"gfx/02.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 1
    {"gfx/03.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 2
    {"gfx/04.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 3
    {"gfx/05.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 4
    {"gfx/06.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 5
    {"gfx/07.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 6
    {"gfx/08.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 7
    {"gfx/09.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 8
    {"gfx/11.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 9
    {"gfx/12.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 10
    {"gfx/13.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 11
    {"gfx/14.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 12
    {"gfx/15.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 13
    {"gfx/16.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 14
    {"gfx/17.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 15
    {"gfx/18.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 16
    {"gfx/19.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 17
    {"gfx/20.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 18
    {"gfx/21.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 19
    {"gfx/22.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 20
    {"gfx/23.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 21
    {"gfx/24.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 22
    {"gfx/25.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 23
    {"gfx/26.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 24
    {"gfx/27.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 25
    {"gfx/28.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 26
    {"gfx/29.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 27
    {"gfx/30.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 28
    {"gfx/31.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 29
    {"gfx/32.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 30
    {"gfx/33.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 31
    {"gfx/34.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 32
    {"gfx/35.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 33
    {"gfx/36.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 34
    {"gfx/37.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 35
    {"gfx/38.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 36
    {"gfx/39.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 37
    {"gfx/40.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 38
    {"gfx/41.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 39
    {"gfx/42.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 40
    {"gfx/43.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 41
    {"gfx/44.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 42
    {"gfx/45.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 43
    {"gfx/m01.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 44
    {"gfx/m02.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 45
    {"gfx/m03.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 46
    {"gfx/m04.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 47
    {"gfx/m05.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 48
    {"gfx/m06.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 49
    {"gfx/m07.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 50
    {"gfx/m08.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 51
    {"gfx/m09.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 52
    {"gfx/m11.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 53
    {"gfx/m12.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 54
    {"gfx/m13.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 55
    {"gfx/m14.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 56
    {"gfx/m15.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 57
    {"gfx/m16.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 58
    {"gfx/m17.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 59
    {"gfx/m18.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 60
    {"gfx/m19.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 61
    {"gfx/m20.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 62
    {"gfx/m21.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 63
    {"gfx/m22.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 64
    {"gfx/m23.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 65
    {"gfx/m24.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 66
    {"gfx/m25.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 67
    {"gfx/m26.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 68
    {"gfx/m27.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 69
    {"gfx/m28.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 70
    {"gfx/m29.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 71
    {"gfx/m30.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 72
    {"gfx/t01.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 73
    {"gfx/t02.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 74
    {"gfx/t03.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 75
    {"gfx/t04.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 76
    {"gfx/t05.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 77
    {"gfx/t06.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 78
    {"gfx/t07.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 79
    {"gfx/t08.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 80
    {"gfx/t09.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 81
    {"gfx/t11.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 82
    {"gfx/t12.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 83
    {"gfx/t13.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 84
    {"gfx/t14.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 85
    {"gfx/t15.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 86
    {"gfx/t16.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 87
    {"gfx/t17.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 88
    {"gfx/t18.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 89
    {"gfx/t19.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 90
    {"gfx/t20.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 91
    {"gfx/t21.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 92
    {"gfx/t22.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 93
    {"gfx/t23.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 94
    {"gfx/t24.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 95
    {"gfx/t25.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 96
    {"gfx/t26.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 97
    {"gfx/t27.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 98
    {"gfx/t28.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 99
    {"gfx/t29.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 100
    {"gfx/t30.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 101
    {"gfx/t31.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 102
    {"gfx/t32.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 103
    {"gfx/t33.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 104
    {"gfx/balls01.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 105
    {"gfx/balls02.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 106
    {"gfx/balls03.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 107
    {"gfx/balls04.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 108
    {"gfx/black.pcx", 128, 128, 8, SLOT_PICTURE, "first and last background, the credits' blank"}, // 109
    {"gfx/cmirel.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 110
    {"gfx/cmirelb.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 111
    {"gfx/cmirelb2.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 112
    {"gfx/cmirelb3.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 113
    {"gfx/c8k3.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 114
    {"gfx/c8k3b.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 115
    {"gfx/c8k3b2.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 116
    {"gfx/c8k3b3.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 117
    {"gfx/cdovan.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 118
    {"gfx/cdovanbh.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 119
    {"gfx/cdovanb2.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 120
    {"gfx/cdovanb3.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 121
    {"gfx/ckesh.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 122
    {"gfx/ckeshb.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 123
    {"gfx/ckeshb2.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 124
    {"gfx/end.pcx", 160, 1729, 8, SLOT_PICTURE, "scroller pair, 45 s to 85 s"}, // 125
    {"gfx/endb.pcx", 160, 1729, 8, SLOT_PICTURE, "scroller pair, 45 s to 85 s"}, // 126
    {"gfx/dead2.pcx", 160, 128, 8, SLOT_PICTURE, "lettering of the bottom strip, over the whole show"}, // 127
    {"gfx/ifive.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 128
    {"gfx/ithreee.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 129
    {"gfx/ione.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 130
    {"gfx/iqrv.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 131
    {"gfx/schnee.pcx", 160, 128, 8, SLOT_PICTURE, nullptr}, // 132
    {"gfx/gay.pcx", 160, 1056, 8, SLOT_PICTURE, "scroller pair, 90 s to 107 s"}, // 133
    {"gfx/gayb.pcx", 160, 1056, 8, SLOT_PICTURE, nullptr}, // 134
    {"gfx/gayb2.pcx", 160, 1056, 8, SLOT_PICTURE, "scroller pair, 90 s to 107 s"}, // 135
    {"gfx/good.pcx", 336, 640, 8, SLOT_PICTURE, nullptr}, // 136
    {"gfx/goodb.pcx", 336, 640, 8, SLOT_PICTURE, nullptr}, // 137
    {"gfx/rulez.pcx", 160, 512, 8, SLOT_PICTURE, "scroller pair, 155 s to 170 s"}, // 138
    {"gfx/rulezb.pcx", 160, 512, 8, SLOT_PICTURE, "scroller pair, 155 s to 170 s"}, // 139
    {"gfx/usa.pcx", 160, 512, 8, SLOT_PICTURE, nullptr}, // 140
    {"gfx/usab.pcx", 160, 512, 8, SLOT_PICTURE, nullptr}, // 141
    {"gfx/words.pcx", 160, 1056, 8, SLOT_PICTURE, nullptr}, // 142
    {"gfx/wordsb.pcx", 160, 1056, 8, SLOT_PICTURE, nullptr}, // 143
    {"gfx/mwrap01.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 144
    {"gfx/mwrap02.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 145
    {"gfx/mwrap03.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 146
    {"gfx/twrap01.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 147
    {"gfx/twrap02.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 148
    {"gfx/twrap03.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 149
    {"gfx/flare.pcx", 128, 128, 8, SLOT_PICTURE, nullptr}, // 150
    {"gfx/know180.pcx", 128, 832, 8, SLOT_PICTURE, "scroller pair, 101 s to 135 s"}, // 151
    {"gfx/know180b.pcx", 128, 832, 8, SLOT_PICTURE, "scroller pair, 101 s to 135 s"}, // 152
    {"gfx/pal.pcx", 160, 128, 8, SLOT_PICTURE, nullptr}, // 153
    {"gfx/white.pcx", 160, 128, 8, SLOT_PICTURE, "white: the closing flash"}, // 154
    {"gfx/pal2.pcx", 160, 128, 8, SLOT_PICTURE, nullptr}, // 155
    {"gfx/black2.pcx", 160, 128, 8, SLOT_PICTURE, "black: the closing cover"}, // 156
    {"gfx/goodw.pcx", 336, 640, 8, SLOT_PICTURE, "diagonal scroller pair, 107 s to 120 s"}, // 157
    {"gfx/goodwb.pcx", 336, 640, 8, SLOT_PICTURE, "diagonal scroller pair, 107 s to 120 s"}, // 158
    {"gfx/pal3.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 159
    {"gfx/pal4.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 160
    {"gfx/pal5.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 161
    {"gfx/pal6.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 162
    {"gfx/pal3b.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 163
    {"gfx/pal4b.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 164
    {"gfx/pal5b.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 165
    {"gfx/pal6b.pcx", 256, 256, 8, SLOT_PICTURE, nullptr}, // 166
    {"gfx/palbig.pcx", 256, 256, 8, SLOT_PICTURE, "water map of the 3D plane"}, // 167
    {"gfx/dead3.pcx", 160, 128, 8, SLOT_PICTURE, "the closing picture"}, // 168
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 169
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 170
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 171
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 172
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 173
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 174
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 175
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 176
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 177
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 178
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 179
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 180
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 181
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 182
    {nullptr, 0, 0, 8, SLOT_PICTURE, nullptr}, // 183
    {nullptr, 128, 128, 8, SLOT_WORK, nullptr}, // 184
    {nullptr, 128, 128, 8, SLOT_WORK, nullptr}, // 185
    {nullptr, 128, 128, 8, SLOT_WORK, nullptr}, // 186
    {nullptr, 128, 128, 8, SLOT_WORK, nullptr}, // 187
    {nullptr, 160, 128, 8, SLOT_WORK, "the 3D plane draws here; the fade mask blends it over the frame buffer"}, // 188
    {nullptr, 160, 128, 8, SLOT_WORK, nullptr}, // 189
    {nullptr, 160, 128, 8, SLOT_WORK, nullptr}, // 190
    {nullptr, 160, 128, 8, SLOT_WORK, nullptr}, // 191
    {nullptr, 128, 128, 18, SLOT_WORK, nullptr}, // 192
    {nullptr, 128, 128, 18, SLOT_WORK, nullptr}, // 193
    {nullptr, 128, 128, 18, SLOT_WORK, nullptr}, // 194
    {nullptr, 128, 128, 18, SLOT_WORK, nullptr}, // 195
    {nullptr, 160, 128, 18, SLOT_WORK, "the frame buffer, shown every frame"}, // 196
    {nullptr, 160, 128, 18, SLOT_WORK, "warps draw here; adding with clamping combines it into the frame buffer"}, // 197
    {nullptr, 160, 128, 18, SLOT_WORK, "cleared, filled by the first particle swarm, blurred, added into the frame buffer"}, // 198
    {nullptr, 160, 128, 18, SLOT_WORK, nullptr}, // 199
};
// clang-format on

static constexpr std::array<const char *, NAMED_SLOTS> picture_names() {
    // Evaluated at compile time, so NAMED_SLOTS must not exceed SLOT_COUNT: reading past the
    // catalogue would stop the build rather than read past the array at run time.
    std::array<const char *, NAMED_SLOTS> names{};
    // Each name is the catalogue's file, null for rows without one (169 to 199 above), and never a
    // path set later in slotfiles.
    for (int n = 0; n < NAMED_SLOTS; n++) names[(size_t)n] = slot_catalogue[n].file;
    return names;
}
// The catalogue's file names for the first NAMED_SLOTS slots, fixed at compile time.
constexpr std::array<const char *, NAMED_SLOTS> textnames = picture_names();

// Makes a bitmap for each of the 16 slots from PICTURE_SLOTS to PICTURE_SLOTS + 15, sized and
// deepened as their catalogue rows say. It must run before get_slot is asked for any of them: a
// work slot has no file, so loading it on demand yields null and get_slot stops the program.
void create_work_slots() {
    // In groups of four, one of each kind per group: 184, 188, 192, 196, then 185, ...
    for (int group = 0; group < 4; group++)
        for (int kind = 0; kind < 4; kind++) {
            // Slot for this group and kind: kind steps by four, group by one, so group 1 and kind
            // 2 give PICTURE_SLOTS + 9; the loops visit all 16 offsets 0 to 15 exactly once.
            int n = PICTURE_SLOTS + kind * 4 + group;
            const SlotEntry &e = slot_catalogue[n];
            // Width, height and depth come straight from the catalogue, so the work rows above
            // decide depth 8 or 18 for each.
            textures[n] = m_allocbitmap(e.width, e.height, e.depth);
        }
}

// The file a slot would be read from, or null: out of range, a slot drawn from a words look, or a
// row with no file (unnamed picture rows and every work slot). A slotfiles path wins over the
// catalogue's; its pointer is only good while that string is unchanged.
const char *m_slotname(int32_t n) {
    if (n < 0 || n >= SLOT_COUNT) return nullptr;
    // A words-look slot is never read from a file, so it has no name even when slotfiles or the
    // catalogue give one.
    if (n < PICTURE_SLOTS && slotwords[n]) return nullptr;
    // Slots at or past PICTURE_SLOTS have no slotfiles entry, so only the catalogue is consulted
    // for them.
    return n < PICTURE_SLOTS && !slotfiles[n].empty() ? slotfiles[n].c_str()
                                                      : slot_catalogue[n].file;
}

// The bitmap of slot n, read on first use and kept in textures; the table owns it, so callers must
// not free it. -1 means no slot and gives null quietly; any other value outside 0 to SLOT_COUNT -
// 1 stops the program with a message.
Bitmap *get_slot(int32_t n) {
    if (n == -1) return nullptr;
    if (n < 0 || n >= SLOT_COUNT) m_fatalf("Slot %d does not exist (slots are 0 to 199)", n);
    // First use only: later calls return the bitmap already held, so changing slotfiles,
    // slotdither or slotwords afterwards has no effect until the entry is freed and set back to
    // null.
    if (!textures[n]) {
        textures[n] = read_slot_picture(n);
        // Reached for a slot with no file and no words look, such as an unnamed picture row or a
        // work slot not yet made by create_work_slots, or when loading fails with null.
        if (!textures[n]) m_fatalf("Slot %d holds no picture", n);
    }
    return textures[n];
}

// Reads slot n's picture from its current settings without storing it; the caller owns the result.
// A words look comes first, then the name from m_slotname; a slot with neither, or n out of range,
// gives null.
Bitmap *read_slot_picture(int32_t n) {
    // Checked here as well as in m_slotname because m_slotname answers null for such a slot, which
    // would otherwise read as having no picture.
    if (n >= 0 && n < PICTURE_SLOTS && slotwords[n]) return m_words_bitmap(*slotwords[n]);
    const char *name = m_slotname(n);
    // Dithering is asked for only for picture slots; beyond PICTURE_SLOTS there is no slotdither
    // entry to read.
    return name ? m_loadbitmap(name, n < PICTURE_SLOTS && slotdither[n]) : nullptr;
}

// The picture slot n would have under the given settings rather than the stored ones, with the
// same order as read_slot_picture: words look, then file, then the catalogue's file. Returns null
// for work slots and out-of-range n; the caller owns the bitmap.
Bitmap *read_picture(int32_t n, const std::string &file, bool dither, const WordsLook *words) {
    if (n < 0 || n >= PICTURE_SLOTS) return nullptr;
    if (words) return m_words_bitmap(*words);
    // The dither flag applies only to a file given here.
    if (!file.empty()) return m_loadbitmap(file.c_str(), dither);
    // The catalogue's own file is always loaded undithered, whatever dither says: n = 109 with no
    // file and no words reads gfx/black.pcx plainly, and n = 170, whose row has no file, gives
    // null.
    return slot_catalogue[n].file ? m_loadbitmap(slot_catalogue[n].file, false) : nullptr;
}

// Frees every bitmap in the table, pictures and work slots alike, and nulls each entry, so a
// second call frees nothing twice. Afterwards get_slot reads pictures again on demand, but work
// slots need create_work_slots again before use.
void free_slots() {
    for (int i = 0; i < SLOT_COUNT; i++) {
        if (textures[i]) {
            m_freebitmap(textures[i]);
            textures[i] = nullptr;
        }
    }
}
