// fuzz_reload.cpp: libFuzzer target that plays a reload: an old timeline
// plays, a new one is put in its place mid-show at a time the input picks,
// and the show goes on, seeking back and forth, so that faults of finding the
// first difference, keeping and dropping snapshots, replaying, and putting
// the old show back after a failed reload are reached.
//
// The input is two timelines and times: the text up to a line "#new" is the
// old timeline, up to a line "#times" the new one; the 2-byte words after it
// pick show times from 0 to the longer show's length: the first is the time
// of the reload, the rest (at most six) frames drawn after it, in the order
// given. The pictures come from a small fixed data folder made once at
// start-up. A fatal error is a proper outcome (a reload that fails keeps the
// old show; a show that fails afterwards goes back to the old one, and a
// failure of that ends the show as it ends the program); a crash, a hang, a
// leak or a sanitizer report is a finding.
#include "engine/show.h"
#include "engine/timeline.h"
#include "frontend/reload.h"
#include "frontend/seek.h"
#include "play_data.h"
#include "platform/m_mem.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return fz_init("reload");
}

namespace {

// Few frames a second: a replay to any show time stays short.
constexpr int FPS = 10;

// A timeline the program would play: parsed and checked as a file is.
std::unique_ptr<TlTimeline> checked(std::string_view text) {
    auto tl = std::make_unique<TlTimeline>();
    std::string error;
    if (!tl_parse(text, fz_data_dir + "/fuzz.tl", *tl, error) || !fz_inside_data(*tl) ||
        !tl_check_pictures(*tl, error) || !tl_check_contracts(*tl, error))
        return nullptr;
    return tl;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view all((const char *)data, size);
    size_t new_at = all.find("\n#new\n");
    if (new_at == std::string_view::npos) return 0;
    size_t times_at = all.find("\n#times\n", new_at);
    std::string_view old_text = all.substr(0, new_at);
    std::string_view new_text =
        all.substr(new_at + 6, times_at == std::string_view::npos ? std::string_view::npos
                                                                  : times_at - new_at - 6);
    std::string_view tail = times_at == std::string_view::npos ? "" : all.substr(times_at + 8);
    // The installed records point into the blocks of the timelines: both
    // live until the next input has installed its own.
    static std::unique_ptr<TlTimeline> played_old, played_new;
    std::unique_ptr<TlTimeline> old_tl = checked(old_text), new_tl = checked(new_text);
    if (!old_tl || !new_tl) return 0;
    int64_t span = (int64_t)std::max(old_tl->length_us, new_tl->length_us) + 1;
    std::vector<int32_t> times;
    for (size_t i = 0; i + 1 < tail.size() && times.size() < 7; i += 2) {
        unsigned w = (uint8_t)tail[i] | (uint8_t)tail[i + 1] << 8;
        times.push_back((int32_t)(span * w / 65536));
    }
    if (times.empty()) times = {old_tl->length_us / 2};
    ShowOptions o;
    o.render = true;
    o.data_dir = fz_data_dir;
    try {
        tl_install(*old_tl);
        played_old = std::move(old_tl);
        played_new.reset();
        show_startup(o);
        reload_init(played_old.get());
        seek_init(FPS);
        const int32_t at = times[0];
        seek_to(at);
        seek_frame(at);
        std::string error;
        if (reload_show(new_tl.get(), at, FPS, error)) played_new = std::move(new_tl);
        int32_t back_at = 0;
        for (size_t i = 1; i < times.size(); i++) {
            const int32_t t = std::min(times[i], show_length_us - 1);
            if (t < 0) break;
            reload_draw(
                [t] {
                    seek_to(t);
                    systemtime = t;
                    seek_frame(t);
                },
                FPS, back_at, error);
        }
    } catch (const FzFatal &) {
        // A show that fails with nothing to go back to ends, as the program does.
    }
    seek_shutdown();
    fz_stop_show();
    return 0;
}
