// tl_track.h: keyframe tracks in the timeline language: the track statement
// and fields written field=~NAME, which take the track's value each frame
// (engine/track.h gives the rule).
//
//   track sway 0 0 smooth 2:0 40 4:0 0 step      # TIME VALUE [MODE] ...
//   copyadd 0 8 3 none 196 x_start=~sway ...     # x_start follows sway
//
//   Track keys;
//   if (!tl_track_keys(tok, 2, time_of, keys, why)) ...   // why: "key 2: ..."
#pragma once
#include "engine/track.h"
#include "platform/fx_entry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A track as written: its name, line and keys as text (for printing).
struct TlTrack {
    std::string name;
    int line;
    std::string text;
};

// The largest key value: differences of two values stay finite.
constexpr double TL_TRACK_MAX = 1e300;

// Reads keys TIME VALUE [MODE] from tok[first] on; time_of reads a time
// as records do. Times must increase strictly.
bool tl_track_keys(const std::vector<std::string_view> &tok, size_t first,
                   const std::function<bool(std::string_view, int32_t &, std::string &)> &time_of,
                   Track &keys, std::string &why);
// Whether a track's values fit a field: a float field takes finite single
// values, an int field values that round into its range.
bool tl_track_fits(const Track &keys, const FxField &f, std::string &why);
// The drive of field f of block `block` by track `track` (block pointer set later).
TrackDrive tl_track_drive(const FxField &f, int32_t track);
// The name of the track driving field f of `block` in `set`, or empty.
std::string tl_track_driving(const TrackSet *set, const void *block, const FxField &f);
