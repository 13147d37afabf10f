// track.h: keyframe tracks, values that follow show time, and the fields of
// parameter blocks they drive.
//
//   Track move = {{0, 0.0, TRACK_SMOOTH}, {2000000, 40.0, TRACK_LINEAR}};
//   double v = track_value(move, t);             // at show time t (microseconds)
//   TrackSet set;                                // owned by the caller, outlives the show
//   set.tracks = {move};
//   set.drives = {{block, offsetof(CopyParams, x_start), true, 0, 0, 0}};
//   track_install(&set);                         // show_schedule writes them every frame
//
// The value at show time t, in double precision exactly as written here:
//   before the first key: the first key's value; at or after the last: the last's;
//   between key i (time a, value p, mode m) and key i+1 (time b, value q), a <= t < b:
//     u = (t - a) / (b - a)
//     w = 0 (step), u (linear), u * u * (3 - 2 * u) (smooth), u * u (ramp)
//     value = p + (q - p) * w
// A float field takes the nearest single-precision value, an int field the
// nearest integer, halves away from zero, limited to the field's range.
// Tracks hold no state: a field's value at a frame depends on the frame's
// show time alone, so seeking and snapshots need nothing of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum TrackMode : uint8_t { TRACK_STEP, TRACK_LINEAR, TRACK_SMOOTH, TRACK_RAMP };

struct TrackKey {
    int32_t t_us;
    double value;
    TrackMode mode; // the shape from this key to the next
    bool operator==(const TrackKey &) const = default;
};

// Keys in strictly increasing time, at least one.
using Track = std::vector<TrackKey>;

// One field of a parameter block that takes a track's value.
struct TrackDrive {
    void *block;
    uint32_t offset; // bytes from the start of the block
    bool is_float;
    int32_t track;    // index into TrackSet::tracks
    int32_t min, max; // an int field's range
};

struct TrackSet {
    std::vector<Track> tracks;
    std::vector<std::string> names; // of each track, for the panel
    std::vector<TrackDrive> drives;
};

double track_value(const Track &track, int32_t t);
// The nearest single-precision value.
float track_single(double v);
// The nearest integer, halves away from zero, within min..max.
int32_t track_whole(double v, int32_t min, int32_t max);
// The 32 bits a drive writes for value v.
uint32_t track_bits(const TrackDrive &d, double v);

// The tracks of the show playing (null: none; the built-in show has none).
void track_install(const TrackSet *set);
const TrackSet *track_installed();
// Writes every driven field for show time t; nothing without tracks.
void track_apply(int32_t t);

// The drives of one block, by offset.
std::vector<const TrackDrive *> track_drives_of(const TrackSet *set, const void *block);
// The first fixed-step frame time (frame k at floor(k x 1,000,000 / fps)) in
// [from, to) at which the two drives write different bits; INT32_MAX if none.
// Without a step (fps <= 0): `from` if the tracks differ at all.
int32_t track_first_difference(const TrackSet &sa, const TrackDrive &a, const TrackSet &sb,
                               const TrackDrive &b, int32_t from, int32_t to, int fps);
