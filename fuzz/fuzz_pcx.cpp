// fuzz_pcx.cpp: libFuzzer target for the PCX decoder.
//
// Rejected headers end through the fatal-error hook, which unwinds back here
// (the decoder checks before it allocates), so only crashes, leaks, hangs and sanitizer reports
// count as findings.
#include "platform/m_pcx.h"

#include <cstddef>
#include <cstdint>

namespace {
struct Rejected {};
[[noreturn]] void reject(const char *) {
    throw Rejected{};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    m_fatal_hook = reject;
    m_warn_hook = [](const char *) {}; // damaged pictures are expected here, by the million
    try {
        m_freebitmap(pcx_decode(data, size, "fuzz.pcx"));
    } catch (const Rejected &) {
    }
    return 0;
}
