// tl_print.h: layers written back in the timeline language.
//
//   std::string text, error;
//   tl_print_builtin(text, error);          // the built-in show as a timeline file
//   tl_print_timeline(tl, text, error);     // a parsed file as written: its times, its fields
//   tl_print_timeline(tl, text, error, true);   // ... with every field of every block
#pragma once
#include "tl_model.h"

#include <map>

// Writes layers in the file format. Blocks in `names` are written once under
// that name; other blocks used by more than one record likewise, called after
// the effect and their number among its blocks in order of first use; the
// rest inline. Fails on records it cannot express. With `src`, its music,
// frame and tempo lines and its times as written are kept, and its blocks
// name the fields the file named (unless `full`: every field).
bool tl_print(const Stage *const *layers, int count, int32_t length_us,
              const std::vector<TlPicture> &pictures,
              const std::map<const void *, std::string> &names, std::string &out,
              std::string &error, const TlTimeline *src = nullptr, bool full = false);
bool tl_print_timeline(const TlTimeline &tl, std::string &out, std::string &error,
                       bool full = false);
bool tl_print_builtin(std::string &out, std::string &error);
