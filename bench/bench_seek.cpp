// bench_seek.cpp: seek latency over the whole built-in show (each target the
// farthest from its snapshot, reached from far away) and reload latency, also
// after plain playback.
#include "frontend/live.h"
#include "frontend/reload.h"
#include "frontend/seek.h"
#include "engine/show.h"
#include "engine/timeline.h"
#include "frontend/tl_file.h"
#include "engine/fx_registry.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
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

// The first jump of a show just started, from show time 0 to range(0)
// seconds: one replay of the whole way (no snapshot but the one at 0).
void BM_FirstSeek(benchmark::State &state) {
    start_builtin();
    const int32_t t = (int32_t)state.range(0) * 1000000;
    double worst = 0, worst_cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        seek_to(0);
        seek_init(60);
        state.ResumeTiming();
        Clock::time_point t0 = Clock::now();
        double c0 = cpu_ms();
        seek_to(t);
        seek_frame(t);
        worst = std::max(worst, ms_since(t0));
        worst_cpu = std::max(worst_cpu, cpu_ms() - c0);
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worst_cpu;
    state.counters["replayed_frames"] = (double)seek_stats().replayed;
}
BENCHMARK(BM_FirstSeek)->Arg(180)->Iterations(3)->Unit(benchmark::kMillisecond);

// The built-in show as a timeline file would give it, and a copy with one
// record's first parameter changed: the record starting last at or before
// `at`.
struct Shows {
    TlTimeline same, changed;
    TlBlock tweak; // the changed record's own block
    int32_t change_us = 0;
};

void make_shows(Shows &s, int32_t at) {
    std::string text, error;
    if (!tl_print_builtin(text, error) || !tl_parse(text, "builtin.tl", s.same, error) ||
        !tl_parse(text, "builtin.tl", s.changed, error)) {
        fprintf(stderr, "bench: %s\n", error.c_str());
        abort();
    }
    Stage *pick = nullptr;
    for (std::vector<Stage> &layer : s.changed.layers)
        for (Stage &r : layer) {
            const FxEntry *e = r.init_us != -1 ? fx_find_ops(r.init, r.render, r.done) : nullptr;
            if (e && e->params && e->params->fields[0].is_float && r.start_us <= at &&
                (!pick || r.start_us > pick->start_us))
                pick = &r;
        }
    if (!pick) return; // nothing starts before `at`: both alike
    memcpy(&s.tweak, pick->params, sizeof s.tweak);
    float v;
    memcpy(&v, &s.tweak, 4);
    v += 0.5f;
    memcpy(&s.tweak, &v, 4);
    pick->params = &s.tweak;
    s.change_us = pick->start_us;
}

// Reloading at 184 s after a save that changed a record starting
// range(0) seconds before (184: at show time 0; -1: nothing changed): every
// picture read again, the show replayed from the change. Alternates the
// changed and the same show.
void BM_ReloadAt184(benchmark::State &state) {
    start_builtin();
    const int32_t t = 184000000;
    static Shows shows[3];
    static int made = 0;
    Shows &s = shows[made++ % 3];
    make_shows(s, state.range(0) < 0 ? 0 : t - (int32_t)state.range(0) * 1000000);
    std::string error;
    reload_init(nullptr);
    reload_show(&s.same, t, 60, error);
    seek_to(t); // every snapshot up to t
    bool flip = false;
    double worst = 0, total = 0, worst_cpu = 0;
    int64_t replayed = 0;
    for (auto _ : state) {
        flip = !flip;
        const TlTimeline *tl = state.range(0) < 0 || !flip ? &s.same : &s.changed;
        Clock::time_point t0 = Clock::now();
        double c0 = cpu_ms();
        if (!reload_show(tl, t, 60, error)) state.SkipWithError(error.c_str());
        seek_frame(t);
        double ms = ms_since(t0);
        worst = std::max(worst, ms);
        worst_cpu = std::max(worst_cpu, cpu_ms() - c0);
        total += ms;
        replayed = std::max(replayed, seek_stats().replayed);
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_cpu_ms"] = worst_cpu;
    state.counters["mean_ms"] = total / (double)state.iterations();
    state.counters["replayed_frames"] = (double)replayed;
    state.counters["change_s"] = state.range(0) < 0 ? -1 : s.change_us * 0.000001;
}
BENCHMARK(BM_ReloadAt184)
    ->Arg(-1)
    ->Arg(1)
    ->Arg(5)
    ->Arg(30)
    ->Arg(184)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

// Plain playback from 0 to range(0) seconds, drawn at 60 frames a second
// off the fixed grid as the live window draws at clock times, then a reload
// of the same show there. With range(1) = 1 the grid replay follows the
// playback between frames (four grid frames a slice, as the live window
// runs it); with 0 it does not, and the reload replays from show time 0.
void BM_ReloadAfterPlaying(benchmark::State &state) {
    start_builtin();
    const int32_t t = (int32_t)state.range(0) * 1000000;
    const bool fill = state.range(1) != 0;
    std::string error;
    reload_init(nullptr);
    if (!reload_show(nullptr, 0, 60, error))
        state.SkipWithError(error.c_str()); // the built-in show
    for (auto _ : state) {
        state.PauseTiming();
        seek_to(0); // the show as it starts, snapshots afresh
        seek_init(60);
        reload_init(nullptr);
        double fill_cpu = 0, worst_slice = 0;
        for (int64_t k = 0;; k++) {
            int32_t tk = (int32_t)(k * 16667 + 5);
            if (tk >= t) break;
            seek_frame(tk, 0, false);
            if (!fill) continue;
            double c0 = cpu_ms();
            seek_fill(tk, 4);
            double c = cpu_ms() - c0;
            fill_cpu += c;
            worst_slice = std::max(worst_slice, c);
        }
        state.ResumeTiming();
        Clock::time_point t0 = Clock::now();
        double c0 = cpu_ms();
        if (!reload_show(nullptr, t, 60, error)) state.SkipWithError(error.c_str());
        seek_frame(t);
        state.counters["reload_ms"] = ms_since(t0);
        state.counters["reload_cpu_ms"] = cpu_ms() - c0;
        state.counters["replayed_frames"] = (double)seek_stats().replayed;
        state.counters["fill_cpu_ms_per_s"] = fill_cpu / (t * 0.000001);
        state.counters["worst_slice_ms"] = worst_slice;
        state.counters["snapshot_MB"] = (double)seek_stats().bytes / (1 << 20);
        state.counters["copies_MB"] = (double)seek_stats().copies / (1 << 20);
    }
}
BENCHMARK(BM_ReloadAfterPlaying)
    ->Args({150, 0})
    ->Args({150, 1})
    ->Args({184, 0})
    ->Args({184, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
