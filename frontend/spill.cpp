// spill.cpp: the temporary file of packed pieces, in places of
// SPILL_PIECE_BYTES each (a place freed is used again, and its blocks are
// given back to the file system where it can).
#include "spill.h"

#include "platform/m_mem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

struct Spill {
    int fd = -1;
    bool failed = false;        // no file could be made: everything stays in memory
    std::vector<int64_t> free;  // places to use again
    int64_t places = 0;         // places the file has had
    std::vector<uint32_t> used; // bytes at each place, 0: free
    size_t bytes = 0;
};

Spill &sp = *new Spill;

#ifndef __EMSCRIPTEN__
void give_up(const char *why) {
    if (!sp.failed) fprintf(stderr, "Seek snapshots stay in memory: no temporary file (%s)\n", why);
    sp.failed = true;
}

bool open_file() {
    if (sp.fd >= 0) return true;
    if (sp.failed) return false;
    std::vector<std::string> dirs;
    if (const char *t = getenv("TMPDIR"); t && *t) dirs.push_back(t);
    dirs.push_back("/var/tmp");
    dirs.push_back("/tmp");
    int err = 0;
    for (const std::string &d : dirs) {
        std::string name = d + "/quorvane-snapshots-XXXXXX";
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            continue;
        }
        unlink(name.c_str());
        sp.fd = fd;
        return true;
    }
    give_up(strerror(err));
    return false;
}
#endif

} // namespace

int64_t spill_put(const void *p, size_t n) {
#ifdef __EMSCRIPTEN__
    (void)p;
    (void)n;
    return -1;
#else
    if (n > SPILL_PIECE_BYTES || !open_file()) return -1;
    int64_t at;
    if (!sp.free.empty()) {
        at = sp.free.back();
        sp.free.pop_back();
    } else {
        at = sp.places++;
        sp.used.push_back(0);
    }
    const off_t off = (off_t)at * (off_t)SPILL_PIECE_BYTES;
    for (size_t done = 0; done < n;) {
        ssize_t got = pwrite(sp.fd, (const char *)p + done, n - done, off + (off_t)done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            give_up(got < 0 ? strerror(errno) : "nothing written");
            sp.free.push_back(at);
            return -1;
        }
        done += (size_t)got;
    }
    sp.used[(size_t)at] = (uint32_t)n;
    sp.bytes += n;
    return at;
#endif
}

void spill_get(int64_t at, void *dst, size_t n) {
#ifdef __EMSCRIPTEN__
    (void)at;
    (void)dst;
    (void)n;
    m_fatalerror("Snapshot restore failed");
#else
    const off_t off = (off_t)at * (off_t)SPILL_PIECE_BYTES;
    for (size_t done = 0; done < n;) {
        ssize_t got = pread(sp.fd, (char *)dst + done, n - done, off + (off_t)done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) m_fatalerror("Snapshot restore failed");
        done += (size_t)got;
    }
#endif
}

void spill_drop(int64_t at) {
#ifndef __EMSCRIPTEN__
    if (at < 0 || (size_t)at >= sp.used.size() || !sp.used[(size_t)at]) return;
    sp.bytes -= sp.used[(size_t)at];
    sp.used[(size_t)at] = 0;
    // The blocks go back now; where the file system cannot, they are
    // written over by the next piece put there.
    fallocate(sp.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
              (off_t)at * (off_t)SPILL_PIECE_BYTES, (off_t)SPILL_PIECE_BYTES);
    sp.free.push_back(at);
#else
    (void)at;
#endif
}

size_t spill_bytes() {
    return sp.bytes;
}
