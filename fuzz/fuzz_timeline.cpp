// fuzz_timeline.cpp: libFuzzer target for the timeline parser.
//
// Any input must parse or be refused with a message, never crash; whatever
// parses must print, and the printed text must parse back and print the same.
#include "frontend/tl_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text((const char *)data, size);
    TlTimeline tl;
    std::string error;
    if (!tl_parse(text, "fuzz.tl", tl, error)) {
        if (error.rfind("fuzz.tl:", 0) != 0) abort(); // every message names file and line
        return 0;
    }
    std::string printed, again;
    if (!tl_print_timeline(tl, printed, error)) {
        fprintf(stderr, "parsed but cannot print: %s\n", error.c_str());
        abort();
    }
    TlTimeline back;
    if (!tl_parse(printed, "printed.tl", back, error)) {
        fprintf(stderr, "printed text does not parse: %s\n%s", error.c_str(), printed.c_str());
        abort();
    }
    if (!tl_print_timeline(back, again, error) || again != printed) {
        fprintf(stderr, "printing is not stable:\n%s\n----\n%s", printed.c_str(), again.c_str());
        abort();
    }
    return 0;
}
