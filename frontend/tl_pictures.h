// tl_pictures.h: the table of every slot (file, size, depth, use, role) that
// --list-pictures prints.
//
//   fputs(tl_list_pictures(&tl).c_str(), stdout);   // null: the built-in show
#pragma once
#include "tl_model.h"

// Every slot: file, size, depth, which records use it (those of `tl`, or of
// the built-in show), its role. Picture sizes from the files where readable.
std::string tl_list_pictures(const TlTimeline *tl);
