// sndfile_web.cpp: the browser build reads no music files (see compat/sndfile.h).
#include "compat/sndfile.h"

#include <unistd.h>

SNDFILE *sf_open(const char *, int, SF_INFO *) {
    return nullptr;
}
// Like the library, a descriptor handed over is closed even when opening fails.
SNDFILE *sf_open_fd(int fd, int, SF_INFO *, int close_desc) {
    if (close_desc) close(fd);
    return nullptr;
}
int sf_close(SNDFILE *) {
    return 0;
}
sf_count_t sf_readf_short(SNDFILE *, short *, sf_count_t) {
    return 0;
}
int sf_error(SNDFILE *) {
    return 1;
}
const char *sf_strerror(SNDFILE *) {
    return "the browser version plays the show's own sound only";
}
