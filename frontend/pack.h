// pack.h: a small byte compressor for show-state snapshots where no
// compression library is at hand (the browser build): repeats of four bytes
// or more within the last 64 KiB become (distance, length) pairs. Fast rather
// than small; flat areas and repeated rows of the work bitmaps shrink well.
//
//   std::vector<uint8_t> out(pk_bound(n));
//   out.resize(pk_pack(src, n, out.data()));
//   bool ok = pk_unpack(out.data(), out.size(), dst, n);   // exactly n bytes, or false
//
// The packed form is a run of sequences: a tag byte (literal count in the top
// four bits, match length - 4 in the low four; 15 means more follows in bytes
// of 255 and a last one below 255), the literals, then the match's distance
// (two bytes, low first, 1..65535) and the rest of its length. The last
// sequence has literals only and ends the input.
#pragma once
#include <cstddef>
#include <cstdint>

// The most bytes pk_pack writes for n bytes of input.
size_t pk_bound(size_t n);
// Packs n bytes of src into dst (pk_bound(n) bytes of room); returns the size.
size_t pk_pack(const uint8_t *src, size_t n, uint8_t *dst);
// Unpacks into exactly `out` bytes; false when the packed bytes are damaged or
// give another size.
bool pk_unpack(const uint8_t *src, size_t n, uint8_t *dst, size_t out);
