// m_slots.h: the slot table, through which timelines name bitmaps by number,
// and its catalogue, the one description of what every slot holds.
//
//   Bitmap *fb = get_slot(SLOT_FRAME_BUFFER);    // the 160 x 128 frame buffer
//   Bitmap *p = get_slot(73);                    // loads "gfx/t01.pcx" on first use
//   const SlotEntry &e = slot_catalogue[167];    // "gfx/palbig.pcx", 256 x 256, depth 8
//
// Slots 0..168 are pictures with built-in files; 169..183 are picture slots
// without one (a timeline file can give them a file); 184..199 are the work
// bitmaps that start-up creates, in four kinds of four.
#pragma once
#include "m_mem.h"
#include "m_words.h"

#include <array>
#include <cstdint>
#include <string>

constexpr int SLOT_COUNT = 200;
constexpr int NAMED_SLOTS = 169;   // slots 0..168 have a built-in picture file
constexpr int PICTURE_SLOTS = 184; // slots 0..183 hold pictures, 184..199 work bitmaps

// Slots with a role in the built-in show.
constexpr int SLOT_BLACK = 109;         // black: first and last background, the credits' blank
constexpr int SLOT_STRIP = 127;         // lettering of the bottom strip
constexpr int SLOT_WHITE = 154;         // white: the closing flash
constexpr int SLOT_BLACK_COVER = 156;   // black: the closing cover
constexpr int SLOT_WATER_MAP = 167;     // texture of the 3D plane
constexpr int SLOT_CLOSING = 168;       // the closing picture
constexpr int SLOT_PLANE_TARGET = 188;  // the 3D plane draws here, the fade mask reads it
constexpr int SLOT_FRAME_BUFFER = 196;  // shown every frame
constexpr int SLOT_WARP_TARGET = 197;   // warps draw here, adding combines it into the frame
constexpr int SLOT_PARTICLE_WORK = 198; // cleared, swarmed into, blurred, added into the frame

enum SlotKind : int32_t {
    SLOT_PICTURE, // loaded from a PCX file (depth 8) on first use
    SLOT_WORK,    // created empty at start-up
};

struct SlotEntry {
    const char *file; // built-in picture file, relative to the data directory; null if none
    int32_t width;    // size of the picture the show expects there, or of the work bitmap;
    int32_t height;   // 0 x 0 where no picture is built in
    int32_t depth;    // 8 = palette picture, 18 = direct colour
    SlotKind kind;
    const char *role; // what the built-in show uses it for; null if nothing in particular
};

extern const SlotEntry slot_catalogue[SLOT_COUNT];
// The file names of slots 0..168, in slot order (the catalogue's file column).
extern const std::array<const char *, NAMED_SLOTS> textnames;

// The slot table: null until a slot is created or loaded.
extern Bitmap *textures[SLOT_COUNT];
// Picture files that replace or add to the built-in names, set by a loaded
// timeline before start-up; an empty entry keeps the built-in name (or none).
extern std::string slotfiles[PICTURE_SLOTS];
// Slots whose PNG picture is dithered when it has to be quantised.
extern bool slotdither[PICTURE_SLOTS];
// Slots that hold words set into a picture (m_words.h) instead of a file;
// null for the others. The looks belong to the timeline that set them.
extern const WordsLook *slotwords[PICTURE_SLOTS];

// Creates every work bitmap of the catalogue (slots 184..199).
void create_work_slots();
// Null for -1; otherwise the slot's bitmap, a picture being loaded on first use.
Bitmap *get_slot(int32_t n);
// The picture file get_slot loads into slot n (before m_datapath), or null
// for a slot without one (or with words).
const char *m_slotname(int32_t n);
// Reads the picture slot n (< PICTURE_SLOTS) loads on first use, without
// putting it in the table; null when the slot has no file.
Bitmap *read_slot_picture(int32_t n);
// The same from the given file (empty: the slot's built-in picture) or
// words (null: none), for a show not yet installed.
Bitmap *read_picture(int32_t n, const std::string &file, bool dither,
                     const WordsLook *words = nullptr);
void free_slots();
