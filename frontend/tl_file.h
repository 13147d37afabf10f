// tl_file.h: a timeline file read, parsed and checked (tl_parse.h,
// tl_check.h), then installed as the show.
//
//   TlTimeline tl;                       // must outlive the show: records point into it
//   std::string error;
//   if (!tl_load("show.tl", tl, error)) {   // read, parse, check pictures and media
//       fprintf(stderr, "quorvane: %s\n", error.c_str());   // "show.tl:12: ..."
//       return 1;
//   }
//   tl_install(tl);                      // Stageline, show length, picture files
//
// The language, the checks, the slot table and the printer are modules of
// their own; this header brings them all in for the callers that use the lot.
#pragma once
#include "tl_check.h"
#include "tl_model.h"
#include "tl_parse.h"
#include "tl_pictures.h"
#include "tl_print.h"

// The largest timeline file read: the built-in show takes 12 KB, so 16 MB is
// room for shows hundreds of times longer, and a mistaken file name (a video,
// a disk image) is refused at once instead of filling memory.
constexpr uint64_t TL_MAX_FILE = 16u << 20;
// Reads the file (a regular file of at most TL_MAX_FILE bytes), parses it and
// checks its pictures, music and frame picture.
bool tl_load(const std::string &path, TlTimeline &out, std::string &error);
// Installs the layers (timeline_install), the picture files (slotfiles), the
// music and the frame picture.
void tl_install(const TlTimeline &tl);
// The picture file of each slot 0..PICTURE_SLOTS-1 (empty: the built-in
// name) and whether it is dithered; null: the built-in names.
struct TlPictureFiles {
    std::vector<std::string> file;
    std::vector<bool> dither;
    std::vector<const WordsLook *> words; // a text line's words (null: none)
};
TlPictureFiles tl_picture_files(const TlTimeline *tl);
// The line of each built-in record in the text tl_print_builtin gives
// (lines[layer][record]); empty when it cannot be printed.
const std::vector<std::vector<int>> &tl_builtin_lines();
// The picture files alone (slotfiles); null: the built-in names.
void tl_install_pictures(const TlTimeline *tl);
