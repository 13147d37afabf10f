// seek.h: exact seeking. The state of the show at show time T is the state
// an uninterrupted offline run at the fixed step (frame k at
// floor(k * 1,000,000 / fps)) has when it is about to draw at T: every grid
// frame before T has been scheduled and drawn, nothing at T yet. seek_to(T)
// brings the whole show there, forwards or backwards; the caller then draws
// the frame at T, which is byte for byte the frame of a render at T.
//
//   show_startup(o);
//   seek_init(o.fps);            // before the first frame: the state at show time 0
//   seek_to(t); seek_frame(t);   // exact frame at t, from any earlier state
//   seek_frame(t2);              // each later frame: draws, notes whether still on the grid
//   seek_fill(t2, 4);            // between frames drawn off the grid: snapshots up to t2
//
// Snapshots of the whole show state are taken at regular grid frames (every
// SEEK_INTERVAL_FRAMES, widened when memory runs short) as the show plays
// them and as seek_fill passes them, so a seek costs one restore plus a
// replay of less than one interval. A seek's own replay takes only every
// SEEK_SPARSE_INTERVALS-th snapshot and the last one before its target, and
// leaves out the renders whose output nothing reads before it is
// overwritten (skip_plan.h), so a first jump far into the show is quick. A
// snapshot holds every bitmap the timeline names (pixels and
// palette), which record of each layer is current and whether it is
// initialised, the state block behind each current record's handle (of the
// size its registry entry declares) and the state the effects share
// (fx_shared: the random generator and spots, the 3D plane's camera key);
// bitmaps and states are stored LZ4-compressed (the browser build packs them
// with frontend/pack.h), and a bitmap equal to the one stored just before is
// shared, not stored again. Together the snapshots stay
// under SEEK_BUDGET_BYTES (64 MB): past it the interval doubles and every
// other snapshot is dropped. A bitmap larger than 1 MB is stored in pieces
// of 1 MB, each compared with its packed form (no plain copy of it is kept),
// so that only the pieces that changed are stored again, and its packed
// pieces are kept in a temporary file (spill.h), not in memory: those of the
// state at show time 0, which every seek back may start from, outside the
// 64 MB, the others within them. The plain copies of the smaller bitmaps
// (the last stored, the state put aside) take at most 8 MB each, and with
// larger bitmaps seek_fill does nothing.
//
// On restore a layer whose current record differs finishes the live one and
// calls init for the snapshot's, then its state block is written back; init's
// side effects on bitmaps and shared state are overwritten by the restore.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr size_t SEEK_BUDGET_BYTES = 64u << 20;
constexpr int64_t SEEK_INTERVAL_FRAMES = 15;
// A seek's replay takes one snapshot in this many intervals (5 s at 60 frames
// a second): each costs a frame drawn whole and the packing.
constexpr int64_t SEEK_SPARSE_INTERVALS = 20;

// Takes the state of show time 0 (cursors on first records, nothing
// initialised, every bitmap as prepared); drops all earlier snapshots.
// Without `snapshots` none is taken, not even that one: a render that only
// goes forward from show time 0, which seek_to may move on but never back.
void seek_init(int fps, bool snapshots = true);
// Brings the show to the state at show time t (see above).
void seek_to(int32_t t);
// Draws the frame at t (show_frame); a frame at the next grid time keeps the
// state on the grid (and takes a snapshot there when one is due). With
// hidden layers (bit n = layer n) the frame presented leaves their renders
// out, while the show state advances with every layer, as if none were hidden;
// when one layer alone is left and its current record draws into a work
// bitmap other than the frame buffer, that bitmap is presented instead.
// `present` as in show_frame.
void seek_frame(int32_t t, uint64_t hidden = 0, bool present = true);
// While the show plays at clock times (off the grid), no replay passes the
// snapshot times; seek_fill runs the grid replay behind it in slices of at
// most `max_frames` grid frames, toward show time t, so a later seek or
// reload near t restores a snapshot less than an interval back. The state on
// screen is put aside meanwhile and comes back unchanged; the grid state
// between slices is kept as a plain copy (besides the snapshots' budget).
// Returns the grid frames run, 0 when the snapshots already reach t (or a
// record's effect is not in the registry, whose state could not be put back,
// or a bitmap is larger than 1 MB, whose state is not put aside plainly).
int64_t seek_fill(int32_t t, int64_t max_frames);
// The state is no longer that of the fixed grid (a frame was drawn at
// another time, or state was changed from outside); the next seek restores.
void seek_left_grid();
// Grid frames run since show time 0 in the current state, -1 if off the grid.
int64_t seek_grid_frame();
// Number of grid frames with a show time before t.
int64_t seek_frames_before(int32_t t, int fps);
// After a timeline was installed over the one the snapshots were taken of,
// its bitmaps prepared afresh and the shared state reset: keeps the
// snapshots up to grid frame `keep` (which the new timeline reaches alike),
// with the bitmaps of the slots marked in `fresh` (pictures that changed,
// SLOT_COUNT entries) as they are now, and drops the later ones. The next
// seek restores.
void seek_rebase(int64_t keep, const bool *fresh);
// Releases everything (at shut-down).
void seek_shutdown();

// Called while seek_to replays, every SEEK_PROGRESS_FRAMES grid frames,
// with the frames replayed so far and in all (0 at the start), so a window
// can show how far a long replay (the first pass into a part of the show not
// yet seen) has come. Null: nothing is called.
constexpr int64_t SEEK_PROGRESS_FRAMES = 30;
extern void (*seek_progress)(int64_t done, int64_t total);

struct SeekStats {
    size_t bytes;     // memory held by all snapshots, shared parts once
    int snapshots;    // snapshots held
    int64_t interval; // grid frames between snapshots
    int64_t replayed; // grid frames replayed by the last seek
    size_t copies;    // memory of the plain copies of whole states (the state put
                      // aside, the grid state between slices of seek_fill), not in `bytes`
    size_t spilled;   // bytes in the temporary file (spill.h), in memory nowhere
};
SeekStats seek_stats();

// Bytes kept as the snapshots keep the state at show time 0: in pieces of at
// most 1 MB, each packed and, where there is a temporary file, kept in it
// (a copy shares the pieces, which go when the last copy goes).
struct SeekPiece;
using SeekPacked = std::vector<std::shared_ptr<const SeekPiece>>;
SeekPacked seek_pack(const void *p, size_t n);
// Back into exactly the n bytes at dst.
void seek_unpack(const SeekPacked &packed, void *dst, size_t n);
// The pieces the snapshot at show time 0 keeps of the n bytes at p (a bitmap
// larger than 1 MB), shared, while the show is on grid frame 0 (the state
// that snapshot holds), so that what is kept of a picture as read is not packed and stored
// twice; empty otherwise.
SeekPacked seek_initial(const void *p, size_t n);
// Whether the n bytes at p are the bytes packed.
bool seek_same(const SeekPacked &packed, const void *p, size_t n);
