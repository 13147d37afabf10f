// capture.h: files made from a run of the show: PNG frames, a YUV4MPEG2
// stream, a video through ffmpeg, the sound as WAV, one screenshot, the list
// of show times a run played, and the progress line of a render.
//
// Every picture comes from g_screen after a presentation, so a capture holds
// exactly the pixels the window would show in the current presentation mode.
//
//   capture_open(o, error);          // before start-up: paths, ffmpeg; false = error
//   ... show_startup(o) ...          // every input is read
//   capture_create();                // the output files, as temporary files
//   capture_start(o, n, first_t, last_t, shot); // n frames from show time first_t to last_t
//   for each frame k at show time t:
//       capture_record(t); show_frame(t); capture_frame(k, t);
//   capture_finish();                // screenshot, the rest of the stream, closes all
//
// Frames of the Y4M stream and the video come at a constant rate R (--fps):
// output frame j, at show time floor(j * 1,000,000 / R), shows the last
// rendered frame whose show time is not later (the first rendered frame for
// any before it). A fixed-step render therefore maps one to one; a --times
// render is resampled to R so the pictures stay in step with the sound.
//
// Pixels: each 5-6-5 channel widens to 8 bits by repeating its top bits
// (r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4). Y4M is C444 with the
// full-range BT.601 matrix (the JPEG one), which gives back every 5-6-5
// colour exactly when decoded and rounded to the nearest level:
//   Y  = ( 19595 R + 38470 G +  7471 B + 32768) >> 16
//   Cb = (-11059 R - 21709 G + 32768 B + 128 * 65536 + 32768) >> 16, at most 255
//   Cr = ( 32768 R - 27439 G -  5329 B + 128 * 65536 + 32768) >> 16, at most 255
//
// Sound: the WAV holds what the audio callback hands out from show time 0,
// whole buffers of SOUND_BUFFER sample frames (the soundtrack, then silence),
// as many as cover the render: ceil(M * rate / (R * 1024)) buffers for M
// output frames, at the soundtrack's own rate and channel count. The built-in
// sample is 8-bit, which WAV stores unsigned, so each signed byte is stored
// plus 128; music is stored as 16-bit samples, as it plays.
#pragma once
#include "engine/show.h"

#include <cstdint>
#include <string>

// True when the options ask for any file from a render (the progress line shows then).
bool capture_writes_files(const ShowOptions &o);

// Before start-up: creates the PNG directory, checks that each output can be
// written (without creating it), looks for ffmpeg. On failure returns false
// with a message.
bool capture_open(const ShowOptions &o, std::string &error);
// After start-up, when every input is read: opens the outputs, each as a
// temporary file that capture_finish renames into place (out_files.h).
void capture_create();

// After start-up (the sample is loaded): a render of `frames` frames, the
// first at show time first_t, the last at last_t; the screenshot is of frame
// `shot`. The stream and the sound begin at first_t (the sound at the nearest
// whole buffer). Writes the WAV and starts ffmpeg.
void capture_start(const ShowOptions &o, int64_t frames, int32_t first_t, int32_t last_t,
                   int64_t shot);

// Notes the show time of a frame for --record-times (live and offline).
void capture_record(int32_t t);

// Whether frame k of a render must be presented into g_screen for a capture.
bool capture_wants_screen(int64_t k);
// After frame k (show time t) was presented into g_screen when wanted.
void capture_frame(int64_t k, int32_t t);

// After the last frame: writes the rest of the stream, waits for ffmpeg,
// closes every file and renames each into place. Failures end the program
// through m_fatalf (which leaves no temporary file behind).
void capture_finish();

// Output frames of a stream at `rate` whose last rendered frame is at last_t:
// the j with floor(j * 1,000,000 / rate) <= last_t.
int64_t capture_out_frames(int32_t last_t, int rate);
// Whole sound buffers that cover `out_frames` frames at `rate`.
int64_t capture_sound_buffers(int64_t out_frames, int rate);
// sample_pos for a live start at show time t: the nearest whole buffer.
int32_t capture_sound_start(int32_t t);

// Writes a 320 x 240 5-6-5 screen as a PNG (png_frames.h says how) into a
// temporary file that takes the name `path` at out_commit_one or out_commit;
// false with errno set on failure.
bool capture_write_png(const char *path, const uint16_t *screen);
// Looks for an executable file `name` in the directories of $PATH.
bool capture_find_program(const char *name);

// An output stream of a run, "-" = standard output, none (null) for an empty
// name; a file is written under a temporary name until the run succeeds. A
// file that cannot be opened or written ends the run with its name.
FILE *capture_open_output(const std::string &name, const char *what);
void capture_close_output(FILE *f, const std::string &name, const char *what);
// --dump: opens the file (or standard output), appends the frame buffer, closes.
FILE *capture_open_dump(const ShowOptions &o);
void capture_dump_frame(const ShowOptions &o, FILE *dump);
void capture_close_dump(const ShowOptions &o, FILE *dump);
