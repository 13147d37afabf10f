// spill.h: packed pieces of show state kept in an unlinked temporary file
// instead of memory. The seek snapshots always keep the state at show time 0
// and a reload keeps the pictures as they were read; for a large picture
// that packs badly (noise, photographs) each is as large as the picture
// itself, and both are read back only on a seek back or a reload. In the
// file they cost disk and the page cache, which the system can take back,
// not the program's memory.
//
//   int64_t at = spill_put(packed, n);   // -1: not in a file, keep it in memory
//   spill_get(at, dst, n);               // the same n bytes back
//   spill_drop(at);                      // its place is free again
//
// Pieces are at most SPILL_PIECE_BYTES. The file is made on first use in
// $TMPDIR, else /var/tmp, else /tmp, and removed from its folder at once, so
// nothing is left behind when the program ends in any way. Where no file can
// be made or written (no room) spill_put says -1, once on standard error.
// The browser build has no file of its own (its file system is memory):
// spill_put is always -1 there.
#pragma once
#include <cstddef>
#include <cstdint>

// Room for a piece of 1 MB packed (a packer's worst case grows it by
// less than 1/200).
constexpr size_t SPILL_PIECE_BYTES = (1u << 20) + (64u << 10);

int64_t spill_put(const void *p, size_t n);
// Reads the n bytes put at `at`; a read that fails ends the program (the
// state they hold cannot be made again).
void spill_get(int64_t at, void *dst, size_t n);
void spill_drop(int64_t at);
// Bytes of the pieces in the file now.
size_t spill_bytes();
