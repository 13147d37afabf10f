// show.h: start-up, the per-frame scheduler, presentation and shut-down,
// and the show times a run plays.
//
// The live loop and the offline render (play.h) share show_frame(): the same
// scheduling and drawing for a given show time, whatever drives the clock.
//
//   show_startup(o);                      // the timeline is installed first
//   for each frame at show time t: systemtime = t; show_frame(t);
//   return show_shutdown(end, start, stdout);
#pragma once
#include "platform/l_clock.h" // systemtime, the show time of the current frame

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TlTimeline;

extern int32_t frames; // frames handed to the screen

struct ShowOptions {
    bool render = false;   // offline: no window, no audio device, times from a list
    bool headless = false; // live clock with SDL's dummy drivers
    bool sound = true;     // false with -nosound
    int fps = 60;
    std::string times_file;  // --times: one microsecond show time a line
    std::string dump_file;   // --dump: frame buffers appended, "-" = stdout (live: each drawn)
    std::string hashes_file; // --hashes: frame_hash of each frame a line, "-" = stdout
    std::string data_dir;
    // Capture (frontend/capture.h); the outputs need render, except record_times_file.
    std::string png_dir;         // --png: one PNG a frame
    std::string y4m_file;        // --y4m: YUV4MPEG2 stream, "-" = stdout
    std::string video_file;      // --video: pictures and sound encoded by ffmpeg
    std::string wav_file;        // --wav: the sound as the device would receive it
    std::string screenshot_file; // --screenshot: the screen at screenshot_us
    int32_t screenshot_us = -1;
    std::string record_times_file; // --record-times: the show time of every frame played
    int scale = 0;                 // window or video size factor; 0 = 1 live, 3 for --video
    int32_t with_borders = 1;      // presentation at the start: 1 bordered, 0 pixel-doubled
    int32_t start_us = 0;          // --start: show from this show time, exact state
    int32_t length_us = -1;        // --length: end the show at this show time (-1 = full)
    int every = 1;                 // --every: write every Nth rendered frame to the outputs
    // Live authoring (frontend/live.h).
    int max_fps = 0;              // --max-fps: sleep to at most N frames a second (0 = no cap)
    std::string keys_file;        // --keys: replay a key recording
    std::string record_keys_file; // --record-keys: write one
    std::string timeline_file;    // the timeline file played (empty = built-in)
    const TlTimeline *timeline = nullptr; // its contents, installed
    bool watch = false;                   // --watch: reload the timeline and pictures on change
    int64_t first_read = -1; // watch_clock() before any file was read: later saves count
};

// Start-up: platform modules, tables, work bitmaps and every picture the
// installed timeline names. The timeline must be installed first.
void show_startup(const ShowOptions &o);
// Creates the work bitmaps in slots 184..199 and preloads slot_a/slot_b pictures.
void prepare_slots();
// Schedules and draws every layer for show time t, then presents slot 196
// into g_screen (and the window) when `present`: a render that captures no
// screen skips the conversion, which changes nothing it writes.
void show_frame(int32_t t, bool present = true);
// Runs the scheduler part only (no presentation, no frame count).
void show_schedule(int32_t t);
// Layers (bit n = layer n) whose render is skipped: for looking at a frame
// without them. The live window sets it only around a frame drawn for show.
extern uint64_t show_hidden_layers;
// Shut-down and report; returns the exit status (1 when the report could
// not be written).
int show_shutdown(int32_t end_reading, int32_t start_time, FILE *report);

// The largest --times file read: a live run recorded at 50,000 frames a
// second for the whole show takes about 90 MB.
constexpr uint64_t SHOW_MAX_TIMES_FILE = 256u << 20;
// Reads a --times file: one non-negative integer per line, non-decreasing.
// On a bad line returns false with a message naming the file and the line.
bool show_read_times(const std::string &path, std::vector<int32_t> &out, std::string &error);
// The show time of frame k at a fixed rate: floor(k * 1,000,000 / fps).
int32_t show_time_at(int64_t k, int fps);
// Frames of a render that come before show time `end` (and the end of the
// show): fixed steps at o.fps, or the first lines of a times list.
int64_t show_render_frames(const ShowOptions &o, const std::vector<int32_t> *times, int64_t end);
