// art.h: which drawing each picture slot gets, and the frame picture.
#pragma once
#include "assets.h"

Picture art_picture(int slot, PictureSize size);
std::vector<uint8_t> art_border();
