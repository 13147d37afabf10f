// l_clock.cpp: microsecond clock on std::chrono::steady_clock.
#include "l_clock.h"

#include <chrono>

int32_t systemtime = 0;

static std::chrono::steady_clock::time_point clock_base;

static int32_t us_between(std::chrono::steady_clock::time_point a,
                          std::chrono::steady_clock::time_point b) {
    int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(b - a).count();
    return (int32_t)(uint32_t)us; // wraps like the int32 readings it replaces
}

void l_init() {
    clock_base = std::chrono::steady_clock::now();
}

int32_t l_gettime() {
    return us_between(clock_base, std::chrono::steady_clock::now());
}
