// b_timing.cpp: the timing table and its report.
#include "b_timing.h"

#include "fx3d/fx3d.h"
#include "mix/mix.h"
#include "platform/l_clock.h"
#include "platform/q_num.h"
#include "warp/warp.h"

TimingEntry timing_table[TIMING_ROWS] = {
    {B_REFRESH, 0, 0, "Refresh"},
    {B_KEY(fx_bgzoom_render), 0, 0, "Background zoom"},
    {B_KEY(fx_twirl_render), 0, 0, "Twirl"},
    {B_KEY(fx_addclamp_render), 0, 0, "Adding with clamping"},
    {B_KEY(fx_rotozoom_render), 0, 0, "Zoomrotator"},
    {B_KEY(fx_xscroll_render), 0, 0, "Crossfade Scrollers"},
    {B_KEY(fx_plane3d_render), 0, 0, "3D plane"},
};
// Start time shared by b_start and b_stop: one measurement is open at a time, and each b_stop
// pairs with the latest b_start.
int32_t stime2;

void b_start() {
    stime2 = l_gettime();
}

void b_stop(BKey key) {
    int32_t elapsed = q_sub(l_gettime(), stime2);
    // The elapsed time goes to every row with this key; a key with no row is not counted.
    for (TimingEntry &e : timing_table) {
        if (e.key == key) {
            e.total_us = q_add(e.total_us, elapsed);
            e.count = q_add(e.count, 1);
        }
    }
}

void b_result(FILE *out) {
    fputs("Timing results (average):\n", out);
    for (const TimingEntry &e : timing_table) {
        // Mean in milliseconds: 4500 µs over 3 calls prints 1.5.
        float avg = (float)e.total_us * 0.001f / (float)e.count;
        fprintf(out, "%s %fms\n", e.label, (double)avg);
    }
}

void b_reset() {
    // Zeroes the sums and counts; labels and keys stay.
    for (TimingEntry &e : timing_table) e.total_us = e.count = 0;
}
