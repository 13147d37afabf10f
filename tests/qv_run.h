// qv_run.h: runs the quorvane program from tests and checks what it prints.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

struct RunResult {
    int status = -1;    // exit status, -1 if it did not exit normally
    std::string out;    // standard output (unless hashed)
    uint64_t hash = 0;  // FNV-1a of standard output when hashing
    uint64_t bytes = 0; // bytes of standard output
};

// Runs `args` (a shell command line tail) with the built program; standard
// error goes to `err_file` when given, else is discarded. With hash_only the
// output is hashed on the fly instead of kept (frame dumps are large).
inline RunResult qv_run(const std::string &args, bool hash_only = false,
                        const std::string &err_file = "") {
    std::string cmd = std::string(QV_BINARY_DIR) + "/quorvane " + args + " 2>" +
                      (err_file.empty() ? std::string("/dev/null") : err_file);
    RunResult r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    uint64_t h = 1469598103934665603ull;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        r.bytes += n;
        if (hash_only) {
            for (size_t i = 0; i < n; i++) h = (h ^ (uint8_t)buf[i]) * 1099511628211ull;
        } else {
            r.out.append(buf, n);
        }
    }
    r.hash = h;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline std::string qv_slurp(const std::string &path) {
    std::string s;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
    }
    return s;
}

inline std::string qv_data_dir() {
    return std::string(QV_BINARY_DIR) + "/data";
}

// A new, empty directory of this run under the test temporary folder, named
// after `tag` with a unique ending: runs of the tests at the same time (two
// build trees, ctest -j) never share one. Removed when the object goes.
struct QvTempDir {
    std::string dir;
    explicit QvTempDir(const std::string &tag) {
        const char *base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qv_" + tag + "_XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back(0);
        if (mkdtemp(name.data())) dir = name.data();
    }
    ~QvTempDir() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    QvTempDir(const QvTempDir &) = delete;
    QvTempDir &operator=(const QvTempDir &) = delete;
    std::string operator/(const std::string &name) const { return dir + "/" + name; }
};
