// media.h: the example shows' own material, drawn and synthesised with the
// asset generator's canvas, lettering and synthesiser.
//
//   if (!media_write("examples/media")) ...   // every picture, the frame picture, the music
//
// Pictures are PNG (palette pictures as indexed PNG, the frame picture as RGB), music is
// 16-bit mono WAV at the synthesiser's rate. The same bytes come out on every run.
#pragma once

// Writes every file under `dir` (created as needed). On failure prints the reason to
// standard error and returns false.
bool media_write(const char *dir);
