// sndfile_web.cpp: the sound-file interface of the browser build (see
// compat/sndfile.h). The page decodes each music file it is given with the
// browser's own decoder (Web Audio, at the file's own rate) and hands the
// 16-bit samples over with qv_add_music; sf_open_fd then finds them by the
// file's bytes, so the sound module reads music as it does natively.
#include "compat/sndfile.h"

#include <algorithm>
#include <emscripten.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

struct SNDFILE_tag {
    const std::vector<int16_t> *pcm;
    int channels;
    sf_count_t pos; // sample frames read
};

namespace {

struct Music {
    int rate = 0, channels = 0;
    std::vector<int16_t> pcm; // interleaved
    std::string why;          // set when the page could not decode the file
};

// Keyed by the whole file, so only the very bytes the page decoded match.
std::unordered_map<std::string, Music> decoded;
std::string last_error;

bool read_all(int fd, std::string &bytes) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    bytes.resize((size_t)st.st_size);
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, &bytes[got], bytes.size() - got);
        if (n <= 0) return false;
        got += (size_t)n;
    }
    return true;
}

} // namespace

extern "C" {

// The page's decoding of the music file `file` (size bytes): `frames` sample
// frames of `channels` interleaved 16-bit samples at `rate` a second, or
// `why` non-empty when the page could not decode it.
EMSCRIPTEN_KEEPALIVE void qv_add_music(const uint8_t *file, int size, int rate, int channels,
                                       int frames, const int16_t *pcm, const char *why) {
    Music m;
    m.why = why;
    if (m.why.empty()) {
        m.rate = rate;
        m.channels = channels;
        m.pcm.assign(pcm, pcm + (size_t)frames * (size_t)channels);
    }
    decoded[std::string((const char *)file, (size_t)size)] = std::move(m);
}

} // extern "C"

// Like the library, a descriptor handed over is closed even when opening fails.
SNDFILE *sf_open_fd(int fd, int, SF_INFO *info, int close_desc) {
    std::string bytes;
    bool ok = read_all(fd, bytes);
    if (close_desc) close(fd);
    auto it = ok ? decoded.find(bytes) : decoded.end();
    if (it == decoded.end() || !it->second.why.empty()) {
        last_error = !ok                   ? "cannot read the file"
                     : it == decoded.end() ? "the page has not decoded this file (add it with "
                                             "the file picker)"
                                           : it->second.why;
        return nullptr;
    }
    const Music &m = it->second;
    *info = SF_INFO{};
    info->frames = (sf_count_t)(m.pcm.size() / (size_t)m.channels);
    info->samplerate = m.rate;
    info->channels = m.channels;
    return new SNDFILE_tag{&m.pcm, m.channels, 0};
}

SNDFILE *sf_open(const char *path, int mode, SF_INFO *info) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        last_error = "cannot open the file";
        return nullptr;
    }
    return sf_open_fd(fd, mode, info, SF_TRUE);
}

int sf_close(SNDFILE *f) {
    delete f;
    return 0;
}

sf_count_t sf_readf_short(SNDFILE *f, short *ptr, sf_count_t frames) {
    sf_count_t have = (sf_count_t)(f->pcm->size() / (size_t)f->channels) - f->pos;
    sf_count_t n = std::max<sf_count_t>(0, std::min(frames, have));
    std::copy_n(f->pcm->data() + f->pos * f->channels, n * f->channels, ptr);
    f->pos += n;
    return n;
}

int sf_error(SNDFILE *) {
    return SF_ERR_NO_ERROR;
}

const char *sf_strerror(SNDFILE *) {
    return last_error.c_str();
}
