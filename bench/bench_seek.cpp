// bench_seek.cpp: seek latency over the whole built-in show (each target the
// farthest from its snapshot, reached from far away) and reload latency.
#include "core/live.h"
#include "core/seek.h"
#include "core/show.h"
#include "core/timeline.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Processor time of this thread: on a machine shared with other work the
// wall time of a seek includes waiting for a core.
double cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec * 1e-6;
}

void start_builtin() {
    static bool started = false;
    if (started) return;
    started = true;
    timeline_builtin();
    ShowOptions o;
    o.render = true;
    o.data_dir = QV_BINARY_DIR "/data";
    show_startup(o);
    seek_init(60);
}

void BM_SeekWorstCase(benchmark::State &state) {
    start_builtin();
    const int64_t frames = seek_frames_before(show_length_us, 60);
    Clock::time_point t0 = Clock::now();
    seek_to(show_time_at(frames - 1, 60)); // the first pass takes the snapshots
    double first_pass = ms_since(t0);
    for (auto _ : state) {
        double worst = 0, total = 0, worst_cpu = 0;
        int n = 0;
        const int64_t step = seek_stats().interval;
        for (int64_t k = step - 1; k < frames; k += step) {
            seek_to(show_time_at((k + frames / 2) % frames, 60));
            int32_t t = show_time_at(k, 60);
            t0 = Clock::now();
            double c0 = cpu_ms();
            seek_to(t);
            seek_frame(t);
            double ms = ms_since(t0), cpu = cpu_ms() - c0;
            worst_cpu = cpu > worst_cpu ? cpu : worst_cpu;
            worst = ms > worst ? ms : worst;
            total += ms;
            n++;
        }
        SeekStats s = seek_stats();
        state.counters["worst_ms"] = worst;
        state.counters["worst_cpu_ms"] = worst_cpu;
        state.counters["mean_ms"] = total / n;
        state.counters["seeks"] = n;
        state.counters["snapshots"] = s.snapshots;
        state.counters["interval_frames"] = (double)s.interval;
        state.counters["snapshot_MB"] = (double)s.bytes / (1 << 20);
        state.counters["first_pass_ms"] = first_pass;
    }
}
BENCHMARK(BM_SeekWorstCase)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reloading the built-in show (every picture read again) at a show time.
void BM_ReloadAt(benchmark::State &state) {
    start_builtin();
    const int32_t t = (int32_t)state.range(0) * 1000000;
    for (auto _ : state) {
        live_rebuild(nullptr, t, 60);
        seek_frame(t);
    }
}
BENCHMARK(BM_ReloadAt)->Arg(0)->Arg(90)->Arg(184)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
