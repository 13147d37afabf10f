// tl_model.h: a timeline file as read: its records, parameter blocks,
// pictures, music, frame picture and tempo, with the lines they came from.
//
//   TlTimeline tl;                          // filled by tl_parse (tl_parse.h)
//   tl.layers[l][r]                         // a record, ready for the scheduler
//   tl.lines[l][r]                          // its line in the file
//   tl_file_path(tl, tl.music.file)         // a named file, found beside the timeline
#pragma once
#include "engine/stage.h"
#include "tl_text.h"
#include "tl_track.h"

#include <cstdint>
#include <string>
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

// The soundtrack's fade (fade IN OUT): in over the first in_us, out over the
// last out_us before the length.
struct TlFade {
    int32_t in_us = 0;
    int32_t out_us = 0;
    int line = 0;     // 0: no fade line
    std::string text; // "IN OUT" as written, for printing
};

// Storage for one parameter block of any layout.
struct TlBlock {
    uint32_t words[FX_MAX_PARAM_BYTES / 4];
};

// Where a block came from, so that it prints back as it was written.
struct TlBlockInfo {
    std::string name;     // a params block's name; empty for a record's own block
    int base = -1;        // the named block a record's own block starts from (@NAME f=v), or -1
    uint64_t written = 0; // bits (1 << field index) of the fields its line names
};

struct TlTimeline {
    std::string path; // the name messages use
    int32_t length_us = 0;
    std::vector<std::vector<Stage>> layers; // each ends with its end marker
    std::vector<std::vector<int>> lines;    // source line of each record
    std::vector<TlPicture> pictures;
    std::vector<TlText> texts;           // pictures of words; slotwords point in here
    std::vector<TlBlock> blocks;         // the records' params point in here
    std::vector<TlBlockInfo> block_info; // of each block
    TlFile music;                        // the soundtrack (none: the built-in sample)
    TlFile frame;                        // the frame picture, or "none"
    TlTempo tempo;
    TlFade fade;
    std::vector<TlTrack> tracks; // as written
    TrackSet track_set;          // the tracks and the fields they drive, in `blocks`
    std::string length_text;     // as written
    std::vector<std::vector<std::string>> times; // "START END" of each record, as written

    TlTimeline() = default;
    TlTimeline(const TlTimeline &) = delete; // a copy would point into the original
    TlTimeline &operator=(const TlTimeline &) = delete;
};

// The absolute path a picture, music or frame line names.
std::string tl_file_path(const TlTimeline &tl, const std::string &file);
std::string tl_picture_path(const TlTimeline &tl, const TlPicture &p);
