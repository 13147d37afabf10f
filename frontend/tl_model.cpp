// tl_model.cpp: where the files a timeline names are.
#include "tl_model.h"

#include <filesystem>

std::string tl_picture_path(const TlTimeline &tl, const TlPicture &p) {
    return tl_file_path(tl, p.file);
}

std::string tl_file_path(const TlTimeline &tl, const std::string &file) {
    namespace fs = std::filesystem;
    fs::path f(file);
    if (f.is_relative()) f = fs::path(tl.path).parent_path() / f;
    std::error_code ec;
    fs::path a = fs::absolute(f, ec);
    return (ec ? f : a).lexically_normal().string();
}

// A regular file that can be opened for reading; `why` says what is wrong otherwise.
