// watch.h: notices when files change on disk: inotify on their directories
// (editors often save by writing a new file and renaming it over the old),
// or, where inotify is unavailable, a look at their times and sizes every
// 50 ms.
//
//   watch_start({"show.tl", "pics/a.pcx"}, {"data/gfx"});  // files, and whole directories
//   if (watch_changed()) reload();   // once a frame; true once per settled change
//   watch_stop();
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Quiet time after the last change before it counts as settled (a save in
// several writes counts once).
constexpr int WATCH_SETTLE_MS = 30;

// `since` (a watch_clock() reading taken before the files were first read,
// or -1): a file modified from then on counts as a change at once, so a save
// made while the program was starting is not missed.
void watch_start(const std::vector<std::string> &files, const std::vector<std::string> &dirs,
                 int64_t since = -1);
// The clock file modification times come from, in nanoseconds.
int64_t watch_clock();
bool watch_changed();
void watch_stop();
// True when inotify is in use (false: polling).
bool watch_notifying();
