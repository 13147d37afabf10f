// png_frames.h: the 320 x 240 screen as PNG files, and the PNG frames of a
// render encoded on worker threads and written in frame order.
//
//   std::vector<uint8_t> png;
//   png_encode_screen(g_screen, png);      // the file's bytes
//
//   png_frames_start(0);                   // workers: one a processor
//   png_frames_add(path, g_screen);        // copies the screen; waits while all slots are busy
//   std::string failed;
//   if (png_frames_error(failed)) ...      // "Cannot write PATH: reason" for the first file,
//                                          // in frame order, that could not be written (later
//                                          // ones are skipped)
//   png_frames_finish();                   // every file written, the workers gone
//
// A screen of at most 256 colours is written as a palette PNG (the palette in
// order of first appearance), any other as 8-bit RGB; each 5-6-5 channel
// widens to 8 bits by repeating its top bits, as the other captures do. The
// rows are not filtered and the data is deflated by libdeflate at level 1:
// on the show's screens that is both the smallest and the quickest of the
// settings tried (see bench/README.md). The bytes of a file do not depend on
// the number of workers. Each file is written through out_files.h, under a
// temporary name until it is complete.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

void png_encode_screen(const uint16_t *screen, std::vector<uint8_t> &out);

// Starts `threads` workers (0: as many as the machine has processors).
void png_frames_start(int threads);
void png_frames_add(const std::string &path, const uint16_t *screen);
bool png_frames_error(std::string &message);
// Waits for every file queued so far and stops the workers; safe to call
// when none were started.
void png_frames_finish();
