// out_files.cpp: same-file checks, temporary files renamed into place, cleanup.
#include "out_files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Fixed storage: the signal handler reads the names without allocating.
constexpr int MAX_FILES = 16;
constexpr size_t MAX_NAME = 4096;

struct Entry {
    char tmp[MAX_NAME];
    std::string final; // empty for a scratch file
    volatile sig_atomic_t live;
};

Entry files[MAX_FILES];
volatile pid_t helper = -1;

// A numbered series of outputs (the PNG frames), written into a hidden
// folder made inside their directory and moved out together at the commit.
struct Series {
    char dir[MAX_NAME];    // where the files go
    char tmpdir[MAX_NAME]; // the hidden folder they are written in
    char format[MAX_NAME]; // the name of file k, with `digits`: "frame_%0*lld.png"
    int digits;
    volatile int64_t count; // files 0..count-1 may exist in tmpdir
    volatile sig_atomic_t live;
};
Series series;

// "<folder>/<name of file k>" into `out` (no allocation: the signal handler
// calls it too).
void series_path(const char *folder, int64_t k, char *out, size_t n) {
    int at = snprintf(out, n, "%s/", folder);
    if (at > 0 && (size_t)at < n)
        snprintf(out + at, n - (size_t)at, series.format, series.digits, (long long)k);
}

// Removes the series' files and its hidden folder.
void series_discard() {
    if (!series.live) return;
    series.live = 0;
    char path[MAX_NAME * 2];
    for (int64_t k = 0; k < series.count; k++) {
        series_path(series.tmpdir, k, path, sizeof path);
        unlink(path);
    }
    rmdir(series.tmpdir);
}
// The PNG frames of a render are written on worker threads (png_frames.h).
// The signal handler takes no lock: it only reads `live` and `tmp`.
std::mutex files_lock;

void stop_helper() {
    pid_t h = helper;
    helper = -1;
    if (h > 0) {
        kill(h, SIGTERM);
        while (waitpid(h, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void on_signal(int sig) {
    stop_helper();
    for (Entry &e : files)
        if (e.live) unlink(e.tmp);
    series_discard();
    signal(sig, SIG_DFL);
    raise(sig);
}

void install() {
    static bool done = false;
    if (done) return;
    done = true;
    atexit(out_discard);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // A signal the caller ignores (nohup, a shell that ignores SIGPIPE) stays ignored.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    }
}

Entry *add(const std::string &tmp, const std::string &final, std::string &error) {
    install();
    std::lock_guard<std::mutex> lock(files_lock);
    for (Entry &e : files) {
        if (e.live) continue;
        if (tmp.size() >= MAX_NAME) break;
        memcpy(e.tmp, tmp.c_str(), tmp.size() + 1);
        e.final = final;
        e.live = 1;
        return &e;
    }
    error = "too many output files, or a name too long: " + tmp;
    return nullptr;
}

Entry *find(const std::string &final) {
    for (Entry &e : files)
        if (e.live && !e.final.empty() && e.final == final) return &e;
    return nullptr;
}

// A path's identity: device and inode when it exists, else its resolved path.
struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path;
    bool operator==(const Identity &o) const {
        return exists == o.exists && (exists ? dev == o.dev && ino == o.ino : path == o.path);
    }
};

Identity identity(const std::string &path) {
    Identity id;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    } else {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
        id.path = ec ? std::filesystem::absolute(path, ec).lexically_normal().string() : p.string();
    }
    return id;
}

// Outputs that are not regular files (a FIFO to an encoder, /dev/null) are
// written as they are: there is nothing in them to destroy.
bool is_special(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int make_temp(const std::string &path, std::string &tmp) {
    std::filesystem::path p(path);
    std::string dir = p.parent_path().string(), base = p.filename().string();
    // The temporary name ends with the whole name, so its ending is the same.
    tmp = (dir.empty() ? std::string() : dir + "/") + ".qv-XXXXXX-" + base;
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back(0);
    int fd = mkostemps(name.data(), (int)base.size() + 1, O_CLOEXEC);
    if (fd < 0) return -1;
    tmp = name.data();
    // mkstemp makes 0600; the final file gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

} // namespace

bool out_check(const std::vector<OutName> &inputs, const std::vector<OutName> &outputs,
               std::string &error) {
    std::vector<Identity> in, out;
    for (const OutName &i : inputs) in.push_back(identity(i.path));
    for (size_t k = 0; k < outputs.size(); k++) {
        const OutName &o = outputs[k];
        out.push_back(identity(o.path));
        if (is_special(o.path)) continue;
        for (size_t j = 0; j < inputs.size(); j++) {
            if (out[k] == in[j]) {
                error = o.what + " " + o.path + " is " + inputs[j].what + " (" + inputs[j].path +
                        "), which the show reads: it would be destroyed";
                return false;
            }
        }
        for (size_t j = 0; j < k; j++) {
            if (out[k] == out[j] && !is_special(outputs[j].path)) {
                error = o.what + " " + o.path + " and " + outputs[j].what + " " + outputs[j].path +
                        " are the same file";
                return false;
            }
        }
    }
    return true;
}

FILE *out_open(const std::string &path, const char *what, std::string &error) {
    if (is_special(path)) {
        FILE *f = fopen(path.c_str(), "wbe");
        if (!f) error = std::string("cannot write ") + what + " " + path + ": " + strerror(errno);
        return f;
    }
    std::string tmp;
    int fd = make_temp(path, tmp);
    FILE *f = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!f) {
        error = std::string("cannot write ") + what + " " + path + ": " + strerror(errno);
        if (fd >= 0) {
            close(fd);
            unlink(tmp.c_str());
        }
        return nullptr;
    }
    if (!add(tmp, path, error)) {
        fclose(f);
        unlink(tmp.c_str());
        return nullptr;
    }
    return f;
}

bool out_reserve(const std::string &path, const char *what, std::string &tmp, std::string &error) {
    if (is_special(path)) {
        tmp = path;
        return true;
    }
    int fd = make_temp(path, tmp);
    if (fd < 0) {
        error = std::string("cannot write ") + what + " " + path + ": " + strerror(errno);
        return false;
    }
    close(fd);
    if (!add(tmp, path, error)) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

void out_scratch(const std::string &tmp) {
    std::string error;
    if (!add(tmp, "", error)) unlink(tmp.c_str());
}

void out_remove(const std::string &tmp) {
    std::lock_guard<std::mutex> lock(files_lock);
    for (Entry &e : files) {
        if (e.live && tmp == e.tmp) {
            e.live = 0;
            unlink(e.tmp);
        }
    }
}

// Renames the temporary file of `path`; the caller holds files_lock.
static bool commit_one(const std::string &path, std::string &error) {
    Entry *e = find(path);
    if (!e) return true; // written in place
    e->live = 0;
    if (rename(e->tmp, path.c_str()) != 0) {
        error = "cannot write " + path + ": " + strerror(errno);
        unlink(e->tmp);
        return false;
    }
    return true;
}

bool out_commit_one(const std::string &path, std::string &error) {
    std::lock_guard<std::mutex> lock(files_lock);
    return commit_one(path, error);
}

bool out_series(const std::string &dir, const char *format, int digits, std::string &error) {
    install();
    std::lock_guard<std::mutex> lock(files_lock);
    std::string tmp = dir + "/.qv-XXXXXX";
    if (dir.size() + 64 >= MAX_NAME || strlen(format) >= MAX_NAME) {
        error = "cannot write into " + dir + ": the name is too long";
        return false;
    }
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        error = "cannot write into " + dir + ": " + strerror(errno);
        return false;
    }
    memcpy(series.dir, dir.c_str(), dir.size() + 1);
    memcpy(series.tmpdir, name.data(), name.size());
    memcpy(series.format, format, strlen(format) + 1);
    series.digits = digits;
    series.count = 0;
    series.live = 1;
    return true;
}

std::string out_series_temp(int64_t k) {
    std::lock_guard<std::mutex> lock(files_lock);
    if (k >= series.count) series.count = k + 1;
    char path[MAX_NAME * 2];
    series_path(series.tmpdir, k, path, sizeof path);
    return path;
}

bool out_series_write(const std::string &path, const void *data, size_t n, std::string &error) {
    std::lock_guard<std::mutex> lock(files_lock);
    // A file of a series discarded meanwhile: the run is ending.
    if (!series.live && series.tmpdir[0] && path.rfind(std::string(series.tmpdir) + "/", 0) == 0)
        return true;
    FILE *f = fopen(path.c_str(), "wbe");
    if (!f) {
        error = "Cannot write " + path + ": " + strerror(errno);
        return false;
    }
    bool ok = fwrite(data, 1, n, f) == n;
    int saved = errno;
    if (fclose(f) != 0 && ok) ok = false, saved = errno;
    if (!ok) error = "Cannot write " + path + ": " + strerror(saved);
    return ok;
}

bool out_commit(std::string &error) {
    std::lock_guard<std::mutex> lock(files_lock);
    bool ok = true;
    if (series.live) {
        char from[MAX_NAME * 2], to[MAX_NAME * 2];
        for (int64_t k = 0; ok && k < series.count; k++) {
            series_path(series.tmpdir, k, from, sizeof from);
            series_path(series.dir, k, to, sizeof to);
            if (rename(from, to) != 0 && errno != ENOENT) {
                error = std::string("cannot write ") + to + ": " + strerror(errno);
                ok = false;
            }
        }
        series_discard();
    }
    for (Entry &e : files) {
        if (!e.live) continue;
        if (e.final.empty()) {
            e.live = 0;
            unlink(e.tmp);
        } else if (!commit_one(e.final, error)) {
            ok = false;
        }
    }
    return ok;
}

void out_discard() {
    stop_helper();
    std::lock_guard<std::mutex> lock(files_lock);
    series_discard();
    for (Entry &e : files) {
        if (!e.live) continue;
        e.live = 0;
        unlink(e.tmp);
    }
}

void out_set_helper(pid_t pid) {
    helper = pid;
}
