// fuzz_show.cpp: libFuzzer target that plays whatever the timeline parser
// accepts, so that faults of the effects and the scheduler at run time are
// reached (a parse-only target never initialises, renders or finishes a
// record).
//
// The input is a timeline followed by frame times: the text up to the last
// line "#times" is parsed as a timeline; each 2-byte word after it picks a
// show time from 0 to the show's length plus one second (at most eight,
// played in order). Without times the show plays at its start, middle and end.
// The pictures come from a small fixed data folder made once at start-up,
// every built-in picture at the size the slot catalogue gives it. A fatal
// error (an effect refusing its bitmaps, a picture it cannot use) is a proper
// outcome; a crash, a hang, a leak or a sanitizer report is a finding.
#include "engine/show.h"
#include "engine/timeline.h"
#include "play_data.h"
#include "platform/m_mem.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    return fz_init("show");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view all((const char *)data, size);
    size_t mark = all.rfind("\n#times\n");
    std::string_view text = all.substr(0, mark);
    std::string_view tail = mark == std::string_view::npos ? "" : all.substr(mark + 8);
    // The installed records point into the blocks of the last timeline played.
    static std::unique_ptr<TlTimeline> played;
    auto parsed = std::make_unique<TlTimeline>();
    TlTimeline &tl = *parsed;
    std::string error;
    // The checks the program makes before it plays a timeline file.
    if (!tl_parse(text, fz_data_dir + "/fuzz.tl", tl, error) || !fz_inside_data(tl) ||
        !tl_check_pictures(tl, error) || !tl_check_contracts(tl, error))
        return 0;
    std::vector<int32_t> times;
    int64_t span = (int64_t)tl.length_us + 1000000;
    for (size_t i = 0; i + 1 < tail.size() && times.size() < 8; i += 2) {
        unsigned w = (uint8_t)tail[i] | (uint8_t)tail[i + 1] << 8;
        times.push_back((int32_t)(span * w / 65536));
    }
    if (times.empty()) times = {0, tl.length_us / 2, tl.length_us};
    std::sort(times.begin(), times.end());
    ShowOptions o;
    o.render = true;
    o.data_dir = fz_data_dir;
    try {
        tl_install(tl); // finishes the records the last input left running
        played = std::move(parsed);
        show_startup(o);
        for (int32_t t : times) {
            systemtime = t;
            show_frame(t);
        }
    } catch (const FzFatal &) {
        // A refused bitmap or picture ends the show, as it ends the program.
    }
    fz_stop_show();
    return 0;
}
