// art_words.h: the pictures made of words: the intro countdown and mark, the
// credits, the long scroller pictures, the bottom strip, the closing picture
// and the frame picture around the show.
#pragma once
#include "assets.h"

// 128 x 128 intro pictures: 0 = five, 1 = three, 2 = one, 3 = the show's mark.
Picture words_countdown(int which);
// 128 x 128 credit pictures on black: `group` 0..3 (the show, code, graphics,
// music), `variant` 0 = clean, 1 = glow, 2 = outline, 3 = neon, 4 = scan-line glow.
Picture words_credit(int group, int variant);
// One line of a scroller picture: its words (or "(ornament)", "(picture: NAME)"),
// the column it is centred on and its first and last rows.
struct WordPlace {
    std::string text;
    int x, top, bottom;
};

// A long scroller picture of `size`: `design` selects the words, `pulse` the
// matching glow version that flashes in over the plain one. `placed`, when
// given, receives where each line went, top to bottom.
Picture words_scroller(int design, bool pulse, PictureSize size,
                       std::vector<WordPlace> *placed = nullptr);
// 160 x 128: rows 56..71 carry an ornament, a strip for the frame's foot.
Picture words_strip();
// 160 x 128: the closing picture.
Picture words_closing();
// The 320 x 200 frame picture, 4 bytes a pixel (0, r, g, b).
std::vector<uint8_t> words_border();
