// tl_file.h: timelines as plain-text files, read and written (docs/timeline.md).
//
//   TlTimeline tl;                       // must outlive the show: records point into it
//   std::string error;
//   if (!tl_load("show.tl", tl, error)) {   // read, parse, check the pictures exist
//       fprintf(stderr, "quorvane: %s\n", error.c_str());   // "show.tl:12: ..."
//       return 1;
//   }
//   tl_install(tl);                      // Stageline, show length, picture files
//
//   std::string text;
//   tl_print_builtin(text, error);       // the built-in show in the same format
//
// Nothing here calls m_fatalerror: every problem comes back as one message
// naming the file, the line and what is wrong, so any input can be parsed
// in-process (the fuzzer does).
#pragma once
#include "stage.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A picture file for slot 0..183, as written in the file.
struct TlPicture {
    int32_t slot;
    std::string file; // relative names are relative to the timeline file's directory
    int line;
};

// Storage for one parameter block of any layout.
struct TlBlock {
    uint32_t words[FX_MAX_PARAM_BYTES / 4];
};

struct TlTimeline {
    std::string path; // the name messages use
    int32_t length_us = 0;
    std::vector<std::vector<Stage>> layers; // each ends with its end marker
    std::vector<std::vector<int>> lines;    // source line of each record
    std::vector<TlPicture> pictures;
    std::vector<TlBlock> blocks;          // the records' params point in here
    std::vector<std::string> block_names; // of each block; empty for inline ones

    TlTimeline() = default;
    TlTimeline(const TlTimeline &) = delete; // a copy would point into the original
    TlTimeline &operator=(const TlTimeline &) = delete;
};

// Parses `text`; `path` names the file in messages and locates relative
// picture files. On failure returns false with error = "PATH:LINE: what".
bool tl_parse(std::string_view text, const std::string &path, TlTimeline &out, std::string &error);
// Every picture file exists, and so does the built-in picture (under
// m_datadir) of every slot 0..168 that a record names without a picture line.
bool tl_check_pictures(const TlTimeline &tl, std::string &error);
// Reads the file, parses it and checks its pictures.
bool tl_load(const std::string &path, TlTimeline &out, std::string &error);
// The absolute path a picture line names.
std::string tl_picture_path(const TlTimeline &tl, const TlPicture &p);
// Installs the layers (timeline_install) and the picture files (slotfiles).
void tl_install(const TlTimeline &tl);

// Writes layers in the file format. Blocks in `names` are written once under
// that name; other blocks used by more than one record likewise, called after
// the effect and their number among its blocks in memory order (the block
// numbers of the built-in show); the rest inline. Fails on records it cannot
// express.
bool tl_print(const Stage *const *layers, int count, int32_t length_us,
              const std::vector<TlPicture> &pictures,
              const std::map<const void *, std::string> &names, std::string &out,
              std::string &error);
bool tl_print_timeline(const TlTimeline &tl, std::string &out, std::string &error);
bool tl_print_builtin(std::string &out, std::string &error);

// Seconds with up to six decimals <-> microseconds, exactly (0 to 2147.483647).
bool tl_parse_seconds(std::string_view s, int32_t &us);
std::string tl_format_seconds(int32_t us);
// A decimal number to the nearest float; only finite values are accepted.
bool tl_parse_float(std::string_view s, float &v);
// The shortest decimal that reads back as exactly v.
std::string tl_format_float(float v);
