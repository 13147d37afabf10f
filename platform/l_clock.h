// l_clock.h: the show's clock, microseconds from l_init.
//
// A monotonic wall clock: processor time would count the audio thread and
// drift from real time. Readings never decrease.
#pragma once
#include <cstdint>

// Show time of the frame being drawn, in microseconds. The frame loop sets
// it; the fatal-error line reports it.
extern int32_t systemtime;

void l_init();
int32_t l_gettime();
