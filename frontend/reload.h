// reload.h: a changed timeline put in place of the show playing, at the exact
// state of the show time shown.
//
//   reload_init();                                  // before the first frame
//   ...
//   std::string error;
//   if (!reload_show(tl, t, fps, error))            // tl null: the built-in show
//       show(error);                                // the show was not touched
//
// One reload reads straight down: every picture the new show names is read
// under its own files (a picture that cannot be read leaves the show as it
// was); the timeline says once where the two shows first differ (a record
// changed, or a picture a record uses); the new records, pictures and work
// bitmaps are installed; the snapshots taken before the difference are kept
// (seek.h) and only the part after it is played again up to t.
#pragma once
#include "tl_file.h"

#include <cstdint>
#include <string>

// Notes the pictures of the show as read, before its first frame.
void reload_init();
bool reload_show(const TlTimeline *tl, int32_t t, int fps, std::string &error);
