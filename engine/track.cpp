// track.cpp: the value of a track at a show time, and the driven fields
// written before each frame.
#include "track.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// Clamps outside the key range, then blends the segment's two keys by the earlier key's mode.
// Example: keys (0, 0, smooth) and (2000000, 40) at t = 1000000 give u = 0.5, w = 0.5, value 20.
double track_value(const Track &track, int32_t t) {
    if (t < track.front().t_us) return track.front().value;
    if (t >= track.back().t_us) return track.back().value;
    // The key whose segment holds t: the last with a <= t.
    auto next = std::upper_bound(track.begin(), track.end(), t,
                                 [](int32_t v, const TrackKey &k) { return v < k.t_us; });
    // The clamps above guarantee front.t_us <= t < back.t_us, so `next` is neither begin nor end
    // and next[-1] is valid.
    const TrackKey &k = next[-1], &n = *next;
    // Widening to 64 bits keeps the differences from overflowing when keys lie far apart.
    const double u = (double)((int64_t)t - k.t_us) / (double)((int64_t)n.t_us - k.t_us);
    double w = 0;
    switch (k.mode) {
    case TRACK_STEP:
        w = 0;
        break;
    case TRACK_LINEAR:
        w = u;
        break;
    case TRACK_SMOOTH:
        w = u * u * (3 - 2 * u);
        break;
    case TRACK_RAMP:
        w = u * u;
        break;
    }
    return k.value + (n.value - k.value) * w;
}

float track_single(double v) {
    return (float)v;
}

int32_t track_whole(double v, int32_t min, int32_t max) {
    const double r = std::round(v); // halves away from zero
    // The negated test also sends NaN to min.
    if (!(r >= (double)min)) return min;
    if (r > (double)max) return max;
    return (int32_t)r;
}

uint32_t track_bits(const TrackDrive &d, double v) {
    uint32_t bits;
    if (d.is_float) {
        float f = track_single(v);
        memcpy(&bits, &f, 4);
    } else {
        int32_t i = track_whole(v, d.min, d.max);
        memcpy(&bits, &i, 4);
    }
    return bits;
}

static const TrackSet *installed = nullptr;

void track_install(const TrackSet *set) {
    // A set with no drives counts as none, so track_apply returns at once.
    installed = set && !set->drives.empty() ? set : nullptr;
}

const TrackSet *track_installed() {
    return installed;
}

void track_apply(int32_t t) {
    if (!installed) return;
    // Each track once a frame, however many fields it drives.
    double values[64];
    // Up to 64 track values live on the stack; larger sets use this heap buffer.
    std::vector<double> more;
    double *v = values;
    if (installed->tracks.size() > 64) {
        more.resize(installed->tracks.size());
        v = more.data();
    }
    for (size_t i = 0; i < installed->tracks.size(); i++)
        v[i] = track_value(installed->tracks[i], t);
    for (const TrackDrive &d : installed->drives) {
        uint32_t bits = track_bits(d, v[d.track]);
        // Stores 4 raw bytes at `offset`, so a drive must name a 4-byte field of its block.
        memcpy((char *)d.block + d.offset, &bits, 4);
    }
}

std::vector<const TrackDrive *> track_drives_of(const TrackSet *set, const void *block) {
    std::vector<const TrackDrive *> out;
    if (!set) return out;
    for (const TrackDrive &d : set->drives)
        if (d.block == block) out.push_back(&d);
    // std::sort is not stable, so drives sharing an offset come back in no set order.
    std::sort(out.begin(), out.end(),
              [](const TrackDrive *x, const TrackDrive *y) { return x->offset < y->offset; });
    return out;
}

int32_t track_first_difference(const TrackSet &sa, const TrackDrive &a, const TrackSet &sb,
                               const TrackDrive &b, int32_t from, int32_t to, int fps) {
    const Track &x = sa.tracks[(size_t)a.track], &y = sb.tracks[(size_t)b.track];
    // Equal tracks with equal conversion write equal bits at every time.
    if (x == y && a.is_float == b.is_float && a.min == b.min && a.max == b.max) return INT32_MAX;
    if (fps <= 0) return from;
    // The first frame at or after `from`: k = ceil(from x fps / 10^6).
    for (int64_t k = ((int64_t)std::max(from, 0) * fps + 999999) / 1000000;; k++) {
        const int64_t t = k * 1000000 / fps;
        // Checking against INT32_MAX keeps the cast below within int32.
        if (t >= to || t > INT32_MAX) return INT32_MAX;
        if (track_bits(a, track_value(x, (int32_t)t)) != track_bits(b, track_value(y, (int32_t)t)))
            return (int32_t)t;
    }
}
