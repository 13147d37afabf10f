// art.h: which drawing each picture slot gets, and the frame picture.
#pragma once
#include "assets.h"

struct MapCache;

// The picture of a slot; `maps` keeps drawings shared by several slots.
Picture art_picture(int slot, PictureSize size, MapCache &maps);
std::vector<uint8_t> art_border();
// Where the lines of a scroller picture's words sit; false for other slots.
bool art_scroller_words(int slot, std::vector<struct WordPlace> &placed);
