// art.h: the drawings of every picture slot and of the frame picture.
#pragma once
#include "assets.h"

Picture art_picture(int slot, PictureSize size);
std::vector<uint8_t> art_border();
