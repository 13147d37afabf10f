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
    bool dither = false; // a PNG that has to be quantised is dithered
};

// A file named by a music or frame line (empty file: no such line).
struct TlFile {
    std::string file;
    int line = 0;
};

// Times in bars and beats: bar:beat, four beats a bar, bar 0 beat 0 at the
// offset. t = offset + round(beats x 60,000,000 / bpm) microseconds, with
// beats = 4 x bar + beat, worked out exactly on the decimal digits (halves
// round up).
struct TlTempo {
    int64_t bpm_micro = 0; // beats a minute x 1,000,000; 0: no tempo line
    int32_t offset_us = 0;
    std::string text; // the line as written, for printing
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
    TlFile music;                         // the soundtrack (none: the built-in sample)
    TlFile frame;                         // the frame picture, or "none"
    TlTempo tempo;
    std::string length_text;                     // as written
    std::vector<std::vector<std::string>> times; // "START END" of each record, as written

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
// Every record's bitmaps fit its effect's size and depth contract (picture
// sizes from the files' headers): "show.tl:12: twirl needs a 256 x 256
// palette picture in A; slot 170 (mine.pcx) is 128 x 128".
bool tl_check_contracts(const TlTimeline &tl, std::string &error);
// The same for the built-in show on the data folder (m_datadir); pictures
// that are missing or damaged are left to the loader's own messages.
bool tl_check_builtin(std::string &error);
// Every slot: file, size, depth, which records use it (those of `tl`, or of
// the built-in show), its role. Picture sizes from the files where readable.
std::string tl_list_pictures(const TlTimeline *tl);
// The music can be decoded and the frame picture read.
bool tl_check_media(const TlTimeline &tl, std::string &error);
// The largest timeline file read: the built-in show takes 12 KB, so 16 MB is
// room for shows hundreds of times longer, and a mistaken file name (a video,
// a disk image) is refused at once instead of filling memory.
constexpr uint64_t TL_MAX_FILE = 16u << 20;
// Reads the file (a regular file of at most TL_MAX_FILE bytes), parses it and
// checks its pictures, music and frame picture.
bool tl_load(const std::string &path, TlTimeline &out, std::string &error);
// The absolute path a picture, music or frame line names.
std::string tl_file_path(const TlTimeline &tl, const std::string &file);
std::string tl_picture_path(const TlTimeline &tl, const TlPicture &p);
// Installs the layers (timeline_install), the picture files (slotfiles), the
// music and the frame picture.
void tl_install(const TlTimeline &tl);
// The picture files alone (slotfiles); null: the built-in names.
void tl_install_pictures(const TlTimeline *tl);

// Writes layers in the file format. Blocks in `names` are written once under
// that name; other blocks used by more than one record likewise, called after
// the effect and their number among its blocks in order of first use; the
// rest inline. Fails on records it cannot express. With `src`, its music,
// frame and tempo lines and its times as written are kept.
bool tl_print(const Stage *const *layers, int count, int32_t length_us,
              const std::vector<TlPicture> &pictures,
              const std::map<const void *, std::string> &names, std::string &out,
              std::string &error, const TlTimeline *src = nullptr);
bool tl_print_timeline(const TlTimeline &tl, std::string &out, std::string &error);
bool tl_print_builtin(std::string &out, std::string &error);
// A time as a timeline writes it: seconds, or bar:beat with a tempo. On
// failure `why` says what is wrong with it.
bool tl_parse_time(std::string_view s, const TlTempo &tempo, int32_t &us, std::string &why);
// A tempo line's BPM and OFFSET (empty: 0).
bool tl_parse_tempo(std::string_view bpm, std::string_view offset, TlTempo &tempo,
                    std::string &why);
// The closest of `names` to `name` if it is close enough to be a likely typo,
// else empty.
std::string tl_suggest(std::string_view name, const std::vector<std::string> &names);
