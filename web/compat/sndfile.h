// sndfile.h for the browser build: the part of the sound-file library's
// interface the sound module uses. Emscripten brings no such library, so
// web/sndfile_web.cpp serves the samples the page decoded with the browser's
// own decoder.
#pragma once
#include <cstdint>

typedef int64_t sf_count_t;
typedef struct SNDFILE_tag SNDFILE;

struct SF_INFO {
    sf_count_t frames;
    int samplerate;
    int channels;
    int format;
    int sections;
    int seekable;
};

enum { SFM_READ = 0x10, SFM_WRITE = 0x20, SFM_RDWR = 0x30 };
enum { SF_ERR_NO_ERROR = 0 };
enum { SF_FALSE = 0, SF_TRUE = 1 };

SNDFILE *sf_open(const char *path, int mode, SF_INFO *info);
SNDFILE *sf_open_fd(int fd, int mode, SF_INFO *info, int close_desc);
int sf_close(SNDFILE *file);
sf_count_t sf_readf_short(SNDFILE *file, short *ptr, sf_count_t frames);
int sf_error(SNDFILE *file);
const char *sf_strerror(SNDFILE *file);
