// tl_track.cpp: reading the keys of a track and checking them against the
// fields they drive.
#include "tl_track.h"

#include "platform/q_text.h"

#include <climits>
#include <cmath>

// Compares the whole token with each of the four names; on no match `m` is left as it was, so the
// caller's default mode stays.
static bool mode_of(std::string_view s, TrackMode &m) {
    static const struct {
        const char *name;
        TrackMode mode;
    } modes[] = {{"step", TRACK_STEP},
                 {"linear", TRACK_LINEAR},
                 {"smooth", TRACK_SMOOTH},
                 {"ramp", TRACK_RAMP}};
    for (const auto &x : modes)
        if (s == x.name) {
            m = x.mode;
            return true;
        }
    return false;
}

bool tl_track_keys(const std::vector<std::string_view> &tok, size_t first,
                   const std::function<bool(std::string_view, int32_t &, std::string &)> &time_of,
                   Track &keys, std::string &why) {
    keys.clear();
    // Each key takes two or three tokens, so `i` advances inside the loop body, not in the loop
    // header.
    for (size_t i = first; i < tok.size();) {
        // Keys are numbered from 1 by how many were already read, so a fault in the third key
        // starts "key 3: ".
        std::string key = "key " + std::to_string(keys.size() + 1) + ": ";
        // Linear is the mode a key gets when no mode word follows its value.
        TrackKey k{0, 0, TRACK_LINEAR};
        std::string how;
        if (!time_of(tok[i], k.t_us, how)) {
            why = key + "time " + q_quote(tok[i]) + " " + how;
            return false;
        }
        if (i + 1 >= tok.size()) {
            why = key + "time " + q_quote(tok[i]) + " has no value after it";
            return false;
        }
        if (!q_parse_double(tok[i + 1], k.value) || std::fabs(k.value) > TL_TRACK_MAX) {
            why = key + "value " + q_quote(tok[i + 1]) + " is not a decimal number (at most 1e300)";
            return false;
        }
        i += 2;
        // The mode word is optional: a token that is not a mode name is left to be read as the
        // next key's time. Example: "0 0 smooth 2:0 40" gives (0, 0, smooth) and then (2:0, 40,
        // linear).
        if (i < tok.size() && mode_of(tok[i], k.mode)) i++;
        // Equal times are refused as well, so times rise strictly.
        if (!keys.empty() && k.t_us <= keys.back().t_us) {
            why = key + "at " + q_format_seconds(k.t_us) + " s, not after the key before (" +
                  q_format_seconds(keys.back().t_us) + " s)";
            return false;
        }
        keys.push_back(k);
    }
    // Only an empty token range reaches this with no keys, since every other failure has already
    // returned with its own message.
    if (keys.empty()) why = "a track needs at least one key: TIME VALUE [step|linear|smooth|ramp]";
    return !keys.empty();
}

bool tl_track_fits(const Track &keys, const FxField &f, std::string &why) {
    // Every shape stays between the values of its two keys, so the keys bound the track.
    for (const TrackKey &k : keys) {
        // A value within 1e300 can still overflow a float, so the value as `track_single` turns it
        // to single precision must be finite.
        if (f.is_float && !std::isfinite(track_single(k.value))) {
            why = "is too large for a float field";
            return false;
        }
        if (!f.is_float) {
            // The value as `track_whole` gives it within the int32 range is compared with the
            // field's inclusive min and max.
            int32_t v = track_whole(k.value, INT32_MIN, INT32_MAX);
            if (v < f.min || v > f.max) {
                why = "reaches " + std::to_string(v) + ", outside " + f.name + "'s range " +
                      std::to_string(f.min) + " to " + std::to_string(f.max);
                return false;
            }
        }
    }
    return true;
}

// The block pointer is null here and set later; a float field gets 0 for both bounds.
TrackDrive tl_track_drive(const FxField &f, int32_t track) {
    return TrackDrive{
        nullptr, f.offset, f.is_float, track, f.is_float ? 0 : f.min, f.is_float ? 0 : f.max};
}

// A drive matches only on both the block pointer and the field offset; a null set or no match
// gives an empty name.
std::string tl_track_driving(const TrackSet *set, const void *block, const FxField &f) {
    if (!set) return "";
    for (const TrackDrive &d : set->drives)
        if (d.block == block && d.offset == f.offset) return set->names[(size_t)d.track];
    return "";
}
