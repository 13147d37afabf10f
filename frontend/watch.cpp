// watch.cpp: file changes through inotify, or by polling times and sizes.
#include "watch.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A stat failure leaves both values at -1, so a file that vanishes or appears compares as changed.
struct Seen {
    std::string path;
    int64_t mtime_ns = -1;
    int64_t size = -1;
};

// fd -1 means the watch polls instead of using inotify.
struct Watch {
    int fd = -1;
    std::set<std::string> names; // "dir/name" of the watched files
    std::set<std::string> whole; // directories whose every file counts
    // Each inotify watch descriptor paired with the directory it watches, to rebuild event paths.
    std::vector<std::pair<int, std::string>> wds;
    std::vector<Seen> seen; // polling
    bool pending = false;
    Clock::time_point last_change, last_poll;
};

Watch w;

// On error the path is returned as given; otherwise it is normalized so it matches the "dir/name"
// strings built from events.
std::string absolute(const std::string &p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return ec ? p : a.lexically_normal().string();
}

Seen look(const std::string &path) {
    struct stat st;
    Seen s{path};
    if (stat(path.c_str(), &st) == 0) {
        s.mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
        s.size = st.st_size;
    }
    return s;
}

void poll_files() {
    auto now = Clock::now();
    // Polls at most once every 50 ms, however often it is called.
    if (now - w.last_poll < std::chrono::milliseconds(50)) return;
    w.last_poll = now;
    std::vector<Seen> fresh;
    for (const std::string &f : w.names) fresh.push_back(look(f));
    for (const std::string &d : w.whole) {
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(d, ec))
            fresh.push_back(look(e.path().string()));
    }
    // Snapshots are compared entry by entry, so a different listing order also counts as a change.
    bool same = fresh.size() == w.seen.size();
    for (size_t i = 0; same && i < fresh.size(); i++)
        same = fresh[i].path == w.seen[i].path && fresh[i].mtime_ns == w.seen[i].mtime_ns &&
               fresh[i].size == w.seen[i].size;
    if (!same) {
        w.pending = true;
        w.last_change = now;
    }
    w.seen = std::move(fresh);
}

void read_events(Watch &on) {
    alignas(inotify_event) char buf[8192];
    for (;;) {
        // The descriptor is non-blocking, so `read` returns -1 once no events are left, which ends
        // the loop.
        ssize_t n = read(on.fd, buf, sizeof buf);
        if (n <= 0) return;
        for (char *p = buf; p < buf + n;) {
            auto *ev = (inotify_event *)p;
            // Each event is a header followed by `len` bytes of name.
            p += sizeof(inotify_event) + ev->len;
            for (const auto &[wd, dir] : on.wds) {
                if (wd != ev->wd) continue;
                // An event with no name concerns the watched directory itself.
                std::string name = ev->len ? dir + "/" + ev->name : dir;
                if (on.whole.count(dir) || on.names.count(name)) {
                    on.pending = true;
                    on.last_change = Clock::now();
                }
            }
        }
    }
}

} // namespace

void watch_start(const std::vector<std::string> &files, const std::vector<std::string> &dirs,
                 int64_t since) {
    // A change that came before the new watch is set up (a save just after
    // a reload read the files) still counts: the old watch is read last.
    Watch old = w;
    w = Watch();
    std::set<std::string> watched_dirs;
    for (const std::string &f : files) {
        std::string a = absolute(f);
        w.names.insert(a);
        // A file is watched through its parent directory, so a new file renamed over it still
        // shows up.
        watched_dirs.insert(fs::path(a).parent_path().string());
    }
    for (const std::string &d : dirs) {
        std::string a = absolute(d);
        // The trailing slash is dropped so the directory matches the strings from `parent_path`
        // and event paths, e.g. "data/gfx/" to ".../data/gfx".
        if (!a.empty() && a.back() == '/') a.pop_back();
        w.whole.insert(a);
        watched_dirs.insert(a);
    }
    w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (w.fd >= 0) {
        for (const std::string &d : watched_dirs) {
            int wd = inotify_add_watch(w.fd, d.c_str(),
                                       IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                           IN_MODIFY | IN_ATTRIB);
            if (wd >= 0) w.wds.push_back({wd, d});
        }
    }
    // If any directory could not be watched, the whole watch falls back to polling.
    if (w.fd < 0 || w.wds.size() != watched_dirs.size()) {
        if (w.fd >= 0) close(w.fd);
        w.fd = -1;
        w.wds.clear();
        // Setting last_poll a second back makes this poll run at once to take the first snapshot;
        // that snapshot differs from the empty list, so `pending` is cleared afterwards.
        w.last_poll = Clock::now() - std::chrono::seconds(1);
        poll_files();
        w.pending = false;
    }
    if (since >= 0) {
        bool changed = false;
        // A file that cannot be read has mtime -1, so it never counts against a `since` of 0 or
        // more.
        for (const std::string &f : w.names) changed |= look(f).mtime_ns >= since;
        for (const std::string &d : w.whole) {
            std::error_code ec;
            for (const auto &e : fs::directory_iterator(d, ec))
                changed |= look(e.path().string()).mtime_ns >= since;
        }
        if (changed) {
            w.pending = true;
            w.last_change = Clock::now();
        }
    }
    if (old.fd >= 0) {
        read_events(old);
        close(old.fd);
    }
    // A change still pending on the old watch carries over with its original time, so its settling
    // delay is not restarted.
    if (old.pending) {
        w.pending = true;
        w.last_change = old.last_change;
    }
}

int64_t watch_clock() {
    // The kernel stamps files with its coarse clock: a file written after
    // this reading has a time at or after it.
    timespec ts;
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

bool watch_changed() {
    if (w.fd >= 0)
        read_events(w);
    else if (!w.names.empty() || !w.whole.empty())
        poll_files();
    // Each change reports true once, only after WATCH_SETTLE_MS with no further change; a new
    // change in between restarts the wait.
    if (!w.pending || Clock::now() - w.last_change < std::chrono::milliseconds(WATCH_SETTLE_MS))
        return false;
    w.pending = false;
    return true;
}

void watch_stop() {
    if (w.fd >= 0) close(w.fd);
    w = Watch();
}

bool watch_notifying() {
    return w.fd >= 0;
}
