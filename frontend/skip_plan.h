// skip_plan.h: which renders a replay nobody sees may leave out.
//
// A replay of grid frames (seek.h) only has to end in the exact state; the
// frames on the way are never shown. A render whose changes are all
// overwritten before anything reads them changes nothing that state holds,
// so it can be left out. skip_plan walks the frames of a replay once
// forwards, as the scheduler will (which record of each layer is current,
// when it is initialised, when it draws), and once backwards, keeping the set
// of bitmap parts (pixels, palettes) whose content something still reads:
// a render is needed when one of the parts it changes is in that set; a
// needed render takes the parts it overwrites whole out of the set and adds
// the parts it reads. What each effect reads and overwrites is its
// FxFrameUse (platform/fx_entry.h). Records that keep state between frames,
// effects not described and effects outside the registry always run, every
// record's first frame in the replay runs (so that a bitmap that does not fit
// stops the show as a full replay would), and every part counts as read at
// the end of the replay and at each frame listed in `exact`.
//
//   std::vector<uint64_t> skip;
//   skip_plan(from, to, fps, exact, skip);
//   for k in from..to-1: show_hidden_layers = skip[k - from]; show_schedule(time of k);
#pragma once
#include <cstdint>
#include <vector>

// For each grid frame k in from..to-1 (the show's state now being that
// before frame `from`), the layers whose render may be left out:
// skip[k - from], bit n = layer n. `exact`: further grid frames (in
// from+1..to-1) before which the whole state must be exact, sorted.
void skip_plan(int64_t from, int64_t to, int fps, const std::vector<int64_t> &exact,
               std::vector<uint64_t> &skip);

// The bitmap parts the frame at show time t may change (from the state now,
// the layers in `hidden` not drawn): bit 2 n of `parts` is slot n's pixels,
// 2 n + 1 its palette, as the renders that run say they write. False when a
// record ends or is initialised at t, whose done and init may change any.
bool skip_frame_writes(int32_t t, uint64_t hidden, std::vector<bool> &parts);
