// tl_text.h: the text statement of the timeline language: words set into a
// palette picture of a slot when the timeline loads (platform/m_words.h).
//
//   text 170 160 40 "HELLO|WORLD" align=left scale=3 top=63,50,20 edge=shadow
//
//   TlText t;
//   if (!tl_text_parse(line, t, why)) ...     // the whole line, as written
//   Bitmap *b = m_words_bitmap(t.look);
#pragma once
#include "platform/m_words.h"

#include <string>
#include <string_view>

struct TlText {
    int32_t slot = 0;
    WordsLook look;
    int line = 0;
    std::string options; // as written, for printing
};

// The largest side of a text picture.
constexpr int32_t TL_TEXT_MAX_SIDE = 4096;

// Reads `text SLOT WIDTH HEIGHT "WORDS" [option=value ...]`: the words between
// double quotes (no quote inside), each character one of the font's; every
// line must fit the picture with its outline or shadow.
bool tl_text_parse(std::string_view line, TlText &out, std::string &why);
// The statement as written: `text SLOT W H "WORDS" options`.
std::string tl_text_print(const TlText &t);
// The words for a listing: in quotes, cut with "..." after `max` characters.
std::string tl_text_shown(const TlText &t, size_t max);
