// tl_check.h: a parsed timeline against what the show will read: every
// picture file exists, every record's bitmaps fit its effect's contract, the
// music decodes and the frame picture reads. Each problem comes back as one
// message naming the file, the line and what is wrong.
//
//   if (!tl_check_pictures(tl, error) || !tl_check_contracts(tl, error) ||
//       !tl_check_media(tl, error)) ...
#pragma once
#include "tl_model.h"
#include "platform/m_mem.h"

#include <vector>

#include <string>
#include <vector>

// Every picture file exists, and so does the built-in picture (under
// m_datadir) of every slot 0..168 that a record names without a picture line.
bool tl_check_pictures(const TlTimeline &tl, std::string &error);
// Every record's bitmaps fit its effect's size and depth contract (picture
// sizes from the files' headers): "show.tl:12: twirl needs a 256 x 256
// palette picture in A; slot 170 (mine.pcx) is 128 x 128".
bool tl_check_contracts(const TlTimeline &tl, std::string &error);
// The same for the built-in show on the data folder (m_datadir); pictures
// that are missing or damaged are left to the loader's own messages.
bool tl_check_builtin(std::string &error);
// Every file the built-in show reads from the data folder (m_datadir) can
// be: each picture is loaded as start-up loads it, the frame picture is
// read and the sound opened and read; "the built-in show, layer 2 at 0 s:
// slot 73: File not found:data/gfx/t01.pcx".
bool tl_check_builtin_files(std::string &error);
// The same for the show a reload is about to put in place (tl null: the
// built-in show), against its pictures as they were read (slots 0..183,
// null where the show names none).
bool tl_check_read(const TlTimeline *tl, const std::vector<Bitmap *> &pictures, std::string &error);
// The music can be decoded and the frame picture read.
bool tl_check_media(const TlTimeline &tl, std::string &error);
// Set-ups that cannot show anything, read from the effects' declared
// contracts (what each record reads, writes, covers and gives a palette),
// as "show.tl:12: warning: ..." lines in line order:
//   - a record drawing palette indices into a palette work slot (184 to 191)
//     that nothing ever gives a palette: it shows black;
//   - paladjust (scaling the loaded palette) on a work slot, which has none;
//   - a record drawing into a slot that no record reads from its start on,
//     other than the frame buffer;
//   - a record whose slot a later layer overwrites whole in each of its
//     frames, with nothing reading it in between.
std::vector<std::string> tl_warnings(const TlTimeline &tl);
