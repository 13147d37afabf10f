// pack.cpp: matching through a hash table of the last position of each
// four-byte value, with one look a byte ahead for a longer repeat; no search
// chains, so packing stays near memory speed.
#include "pack.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t MIN_MATCH = 4;
constexpr size_t MAX_DISTANCE = 65535;
constexpr int MAX_HASH_BITS = 16;

uint32_t read32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

uint32_t hash_of(uint32_t v, int bits) {
    return (v * 2654435761u) >> (32 - bits);
}

// A count above 14: the rest after the tag's 15, in bytes of 255 and a last one.
uint8_t *put_more(uint8_t *d, size_t rest) {
    for (; rest >= 255; rest -= 255) *d++ = 255;
    *d++ = (uint8_t)rest;
    return d;
}

uint8_t *put_sequence(uint8_t *d, const uint8_t *lit, size_t nlit, size_t distance, size_t length) {
    size_t extra = length ? length - MIN_MATCH : 0;
    *d++ = (uint8_t)((nlit < 15 ? nlit : 15) << 4 | (extra < 15 ? extra : 15));
    if (nlit >= 15) d = put_more(d, nlit - 15);
    if (nlit) memcpy(d, lit, nlit); // an empty input has no literals, maybe no buffer
    d += nlit;
    if (!length) return d;
    *d++ = (uint8_t)distance;
    *d++ = (uint8_t)(distance >> 8);
    if (extra >= 15) d = put_more(d, extra - 15);
    return d;
}

// Reads a count's continuation bytes; false past the end of the input.
bool get_more(const uint8_t *&s, const uint8_t *end, size_t &count) {
    for (;;) {
        if (s == end) return false;
        uint8_t b = *s++;
        count += b;
        if (b != 255) return true;
    }
}

} // namespace

size_t pk_bound(size_t n) {
    return n + n / 255 + 16;
}

size_t pk_pack(const uint8_t *src, size_t n, uint8_t *dst) {
    // A table about the input's size: a palette's packing does not clear 256 KiB.
    int bits = 8;
    while (bits < MAX_HASH_BITS && (size_t(1) << bits) < n) bits++;
    std::vector<uint32_t> last(size_t(1) << bits, 0); // position + 1, 0: none
    uint8_t *d = dst;
    size_t anchor = 0, i = 0;
    while (i + MIN_MATCH <= n) {
        uint32_t v = read32(src + i);
        uint32_t &slot = last[hash_of(v, bits)];
        size_t cand = slot;
        slot = (uint32_t)(i + 1);
        if (cand && i - (cand - 1) <= MAX_DISTANCE && read32(src + cand - 1) == v) {
            size_t from = cand - 1, len = MIN_MATCH;
            // The steps over unmatched bytes may land inside a repeat: it starts earlier.
            while (i > anchor && from > 0 && src[i - 1] == src[from - 1]) i--, from--, len++;
            while (i + len < n && src[from + len] == src[i + len]) len++;
            // A longer repeat one byte on wins over this one (one literal more).
            if (i + 1 + MIN_MATCH <= n) {
                uint32_t v1 = read32(src + i + 1);
                uint32_t &slot1 = last[hash_of(v1, bits)];
                size_t c1 = slot1;
                slot1 = (uint32_t)(i + 2);
                // (after stepping back, the table may hold places at or past i + 1)
                if (c1 && c1 - 1 < i + 1 && i + 1 - (c1 - 1) <= MAX_DISTANCE &&
                    read32(src + c1 - 1) == v1) {
                    size_t from1 = c1 - 1, len1 = MIN_MATCH;
                    while (i + 1 + len1 < n && src[from1 + len1] == src[i + 1 + len1]) len1++;
                    if (len1 > len + 1) i++, from = from1, len = len1;
                }
            }
            d = put_sequence(d, src + anchor, i - anchor, i - from, len);
            i += len;
            anchor = i;
            // The bytes just before the next search point are the likeliest to repeat next.
            if (i + MIN_MATCH <= n) last[hash_of(read32(src + i - 2), bits)] = (uint32_t)(i - 1);
        } else {
            // Long stretches without a match are crossed in growing steps.
            i += 1 + ((i - anchor) >> 6);
        }
    }
    return (size_t)(put_sequence(d, src + anchor, n - anchor, 0, 0) - dst);
}

bool pk_unpack(const uint8_t *src, size_t n, uint8_t *dst, size_t out) {
    const uint8_t *s = src, *end = src + n;
    size_t o = 0;
    while (s < end) {
        uint8_t tag = *s++;
        size_t nlit = tag >> 4;
        if (nlit == 15 && !get_more(s, end, nlit)) return false;
        if (nlit > (size_t)(end - s) || nlit > out - o) return false;
        if (nlit) memcpy(dst + o, s, nlit);
        s += nlit;
        o += nlit;
        if (s == end) return o == out; // the last sequence: literals only
        if (end - s < 2) return false;
        size_t distance = s[0] | (size_t)s[1] << 8;
        s += 2;
        size_t len = (size_t)(tag & 15);
        if (len == 15 && !get_more(s, end, len)) return false;
        len += MIN_MATCH;
        if (distance == 0 || distance > o || len > out - o) return false;
        // A repeat closer than its length overlaps what it writes: a pattern
        // of `distance` bytes. It is copied in pieces that never overlap,
        // each reaching back a whole number of patterns, twice as far as the
        // one before once enough is written.
        uint8_t *to = dst + o;
        for (size_t k = 0, back = distance; k < len;) {
            size_t piece = std::min(len - k, back);
            memcpy(to + k, to + k - back, piece);
            k += piece;
            if (back * 2 <= k + distance) back *= 2;
        }
        o += len;
    }
    return false; // no last sequence
}
