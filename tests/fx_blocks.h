// fx_blocks.h: a parameter block for each effect that takes one, in range
// and moving (zooms that zoom, a rectangle that travels), for tests that run
// every effect of the registry.
#pragma once
#include "engine/fx_registry.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::vector<uint8_t> fx_test_block(const FxEntry *e) {
    std::vector<uint8_t> block(e->params ? e->params->size : 0);
    auto put = [&block](const void *p, size_t n) { memcpy(block.data(), p, n); };
    const std::string name = e->name;
    if (name == "bgzoom") {
        const float p[7] = {4.0f, -0.1f, 8.1f, 4.0f, 20.0f, 0.6f, 0.9f};
        put(p, sizeof p);
    } else if (name == "rotozoom") {
        const float p[6] = {10.0f, 32.0f, 5.0f, 30.0f, 720.0f, 1.0f};
        put(p, sizeof p);
    } else if (name == "zoom") {
        const float p[2] = {3.0f, -0.5f};
        put(p, sizeof p);
    } else if (name == "fademask" || name == "shademask") {
        const float p[4] = {13.0f, 223.0f, 45.0f, 24.0f};
        put(p, sizeof p);
    } else if (name == "paladjust") {
        const float p[2] = {0.1f, 0.9f};
        put(p, sizeof p);
    } else if (name == "plane3d") {
        const float p[6] = {2348.4092f, 2838.0125f, -4381.034f, -280, 360, -324};
        put(p, sizeof p);
    } else if (name == "swarm") {
        const struct {
            float f[6];
            int32_t count;
        } p = {{64.0f, 32.0f, 0.5f, 0.3f, 0.999f, 0.8f}, 512};
        put(&p, sizeof p);
    } else if (e->params) { // the copy family: a rectangle moving over part of C
        const int32_t rect[8] = {0, 0, 127, 127, 16, 0, 159, 127};
        const float moves[10] = {10, 20, -8, 4, 0.2f, 0.6f, 0.2f, 1.0f, 0.1f, 3.0f};
        memcpy(block.data(), rect, sizeof rect);
        memcpy(block.data() + sizeof rect, moves, sizeof moves);
    }
    return block;
}
