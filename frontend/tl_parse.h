// tl_parse.h: the timeline language (docs/timeline.md) read into a
// TlTimeline: times in seconds or bars and beats, statements, records,
// parameter blocks, did-you-mean suggestions.
//
//   TlTimeline tl;
//   std::string error;
//   if (!tl_parse(text, "show.tl", tl, error)) puts(error.c_str());   // "show.tl:12: ...\n..."
//
// Nothing here reads a file or calls m_fatalerror, so any input can be parsed
// in-process (the fuzzer does).
#pragma once
#include "tl_model.h"

#include <string_view>

// The most mistakes one parse reports.
constexpr size_t TL_MAX_ERRORS = 20;

// Parses `text`; `path` names the file in messages and locates relative
// picture files. On failure returns false with every mistake found (up to
// TL_MAX_ERRORS), one a line in line order: "PATH:LINE: what".
bool tl_parse(std::string_view text, const std::string &path, TlTimeline &out, std::string &error);
// A time as a timeline writes it: seconds, or bar:beat with a tempo. On
// failure `why` says what is wrong with it.
bool tl_parse_time(std::string_view s, const TlTempo &tempo, int32_t &us, std::string &why);
// A tempo line's BPM and OFFSET (empty: 0).
bool tl_parse_tempo(std::string_view bpm, std::string_view offset, TlTempo &tempo,
                    std::string &why);
// The closest of `names` to `name` if it is close enough to be a likely typo,
// else empty.
std::string tl_suggest(std::string_view name, const std::vector<std::string> &names);
