// out_files.h: output files that never destroy inputs, each other, or an
// earlier good file.
//
// Before anything is written, out_check refuses an output that is the same
// file as an input or as another output. Each output is then written to a
// temporary file in its own directory and renamed into place only when the
// run succeeds, so a failed or interrupted run leaves earlier files as they
// were and nothing half-written behind:
//
//   std::string error;
//   if (!out_check(inputs, outputs, error)) { ...; return 2; }
//   FILE *f = out_open(path, "Y4M file", error);  // a temporary file beside path
//   ... write ...; fclose(f);
//   out_commit(error);         // every temporary file renamed to its own name
//
// A fatal error (through exit) or SIGINT, SIGTERM, SIGHUP or SIGPIPE (the
// reader of standard output stopped) removes every temporary file not yet
// committed, after stopping a helper program that may still be writing one
// (out_set_helper).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

// A file the run reads or writes: its path and what it is, for messages
// ("--wav", "the timeline").
struct OutName {
    std::string path;
    std::string what;
};

// False, with one line in `error`, when an output is the same file as an
// input or as another output. Files that exist are compared by device and
// inode (links and other names of one file are caught), others by their
// resolved absolute path.
bool out_check(const std::vector<OutName> &inputs, const std::vector<OutName> &outputs,
               std::string &error);

// Makes a temporary file in the directory of `path`, with the same ending
// (programs that choose a format by it see the right one), to be renamed to
// `path` by out_commit. Returns it open for writing (close-on-exec), or null
// with `error` naming `what` and the path.
FILE *out_open(const std::string &path, const char *what, std::string &error);
// The same, returning the temporary file's name instead (for a helper program
// that writes it itself).
bool out_reserve(const std::string &path, const char *what, std::string &tmp, std::string &error);
// A scratch file (an empty `path` names none) that is only ever removed.
void out_scratch(const std::string &tmp);
// Removes a scratch file now.
void out_remove(const std::string &tmp);
// Renames the temporary file of `path` into place now (a PNG frame is done).
bool out_commit_one(const std::string &path, std::string &error);
// A numbered series of outputs in `dir` (the PNG frames: file k is named by
// `format` with `digits`, "frame_%0*lld.png"), written into a hidden folder
// made inside `dir` and moved into `dir` together by out_commit; a failed
// run removes them and leaves the files of an earlier run as they were.
bool out_series(const std::string &dir, const char *format, int digits, std::string &error);
// Where file k of the series is written until the commit.
std::string out_series_temp(int64_t k);
// Writes n bytes as the file at `path` (an out_series_temp name, or any
// other), from any thread. A discard (a fatal error on another thread ends the program) waits
// for a write under way, and none is made after it, so no frame is left
// behind in the hidden folder. False, with "Cannot write PATH: reason".
bool out_series_write(const std::string &path, const void *data, size_t n, std::string &error);
// Renames every temporary file (and the series) into place and removes the
// scratch files.
bool out_commit(std::string &error);
// Removes every temporary and scratch file (a failed run); also at exit and
// on the signals above.
void out_discard();
// A helper program writing one of the files: stopped and waited for before
// the files are removed. -1 = none.
void out_set_helper(pid_t pid);
