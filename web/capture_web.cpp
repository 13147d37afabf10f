// capture_web.cpp: the capture module of the browser build, which writes no
// files: a page has no file system to write a render to, and it saves its
// PNG from the canvas itself. The page never asks for captures (its options
// name no output file), so the render calls below have nothing to do.
#include "frontend/capture.h"
#include "platform/s_sound.h"

bool capture_writes_files(const ShowOptions &) {
    return false;
}

bool capture_open(const ShowOptions &o, std::string &error) {
    bool files = !o.png_dir.empty() || !o.y4m_file.empty() || !o.video_file.empty() ||
                 !o.wav_file.empty() || !o.screenshot_file.empty() || !o.record_times_file.empty();
    if (files) error = "the browser build writes no capture files";
    return !files;
}

void capture_create() {}
void capture_start(const ShowOptions &, int64_t, int32_t, int32_t, int64_t) {}
void capture_record(int32_t) {}
bool capture_wants_screen(int64_t) {
    return false;
}
void capture_frame(int64_t, int32_t) {}
void capture_finish() {}

int32_t capture_sound_start(int32_t t) {
    return s_buffer_start(t);
}
