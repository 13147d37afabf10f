// reload.h: a changed timeline put in place of the show playing, at the exact
// state of the show time shown.
//
//   reload_init(tl);                                // before the first frame (tl null: built-in)
//   ...
//   std::string error;
//   if (!reload_show(tl, t, fps, error))            // tl null: the built-in show
//       show(error);                                // the show plays as it did at t
//   ...
//   if (!reload_draw([&] { draw_frames(); }, fps, t, error))
//       show(error);                                // the show before the reload is back at t
//
// One reload reads straight down: every picture the new show names is read
// under its own files and every record checked against the pictures as read
// (a picture that cannot be read or does not fit leaves the show as it was);
// the timeline says once where the two shows first differ (a record
// changed, or a picture a record uses); the new records, pictures and work
// bitmaps are installed; the snapshots taken before the difference are kept
// (seek.h) and only the part after it is played again up to t.
//
// A mistake the checks do not see stops the new show when it draws: while it
// replays up to t, the show playing before is put back at t; later, while
// it plays, reload_draw puts the show the reload replaced back at the time of
// the frame that failed (its pictures kept as they were read). The error is
// the fatal line the program would print ("Fatal Error: ... at :12.500000").
#pragma once
#include "tl_file.h"

#include <cstdint>
#include <functional>
#include <string>

// Notes the show about to play (its timeline, null for the built-in show)
// and its pictures as read, before its first frame.
void reload_init(const TlTimeline *tl);
bool reload_show(const TlTimeline *tl, int32_t t, int fps, std::string &error);
// Runs `draw` (frames, seeks, replays of the show playing). When the show
// was put in place by reload_show and stops with a fatal error, the show it
// replaced is put back at the show time of the frame that failed (back_at)
// and false comes back with the fatal line. Otherwise fatal errors end the
// program as ever.
bool reload_draw(const std::function<void()> &draw, int fps, int32_t &back_at, std::string &error);
// The timeline of the show playing (null: the built-in show).
const TlTimeline *reload_playing();
