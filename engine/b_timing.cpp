// b_timing.cpp: the timing table and its report.
#include "b_timing.h"

#include "fx_registry.h"
#include "platform/l_clock.h"
#include "platform/q_num.h"

TimingEntry timing_table[TIMING_ROWS];
int32_t stime2;
bool b_timed = true;

void b_start() {
    if (!b_timed) return;
    stime2 = l_gettime();
}

void b_stop(BKey key) {
    if (!b_timed) return;
    int32_t elapsed = q_sub(l_gettime(), stime2);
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
        if (e.count == 0) { // never ran: no average to give
            fprintf(out, "%s not run\n", e.label);
            continue;
        }
        float avg = (float)e.total_us * 0.001f / (float)e.count;
        fprintf(out, "%s %fms\n", e.label, (double)avg);
    }
}

void b_reset() {
    // Row 0 is the screen update; the effects name their own rows and labels.
    timing_table[0] = {B_REFRESH, 0, 0, "Refresh"};
    for (int i = 0; i < fx_registry_count; i++) {
        const FxEntry *e = fx_registry[i];
        if (e->timing_row > 0 && e->timing_row < TIMING_ROWS)
            timing_table[e->timing_row] = {B_KEY(e->render), 0, 0, e->timing_label};
    }
}
