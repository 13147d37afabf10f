#!/usr/bin/env bash
# Every check CI runs, in order. Each stage can be run alone: scripts/check.sh tidy
#   tests    unit and end-to-end tests of the normal build (build/)
#   format   clang-format on every source
#   tidy     clang-tidy with the project's .clang-tidy on every library and tool source
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/): all tests,
#            the whole show and every example offline at 60 frames a second; leaks checked
#            at exit
#   fuzz     libFuzzer targets (build-fuzz/), each for QV_FUZZ_SECONDS (default 60): the PCX
#            loader, the timeline parser, the show played from what parses
#            (fuzz_show), and a reload of one show by another mid-show (fuzz_reload); the inputs in fuzz/seeds/<target>, each once a crash, run first
#   web      the browser version (build-web/) in headless Chromium: frame hashes of the whole
#            show and the examples equal the native ones, the screen, the editor
set -euo pipefail
cd "$(dirname "$0")/.."
stages=${*:-tests format tidy asan fuzz web}
jobs=$(nproc)
sources() { git ls-files '*.cpp' '*.h' '*.cc'; }

for stage in $stages; do
    echo "== $stage"
    case $stage in
    tests)
        (cd build && ctest --output-on-failure -j"$jobs")
        ;;
    format)
        sources | xargs clang-format --dry-run --Werror
        ;;
    tidy)
        # Effect handles such as (void *)1 are tokens by design, hence no int-to-pointer check.
        git ls-files 'engine/*.cpp' 'frontend/*.cpp' 'app/*.cpp' 'platform/*.cpp' 'warp/*.cpp' 'mix/*.cpp' 'fx3d/*.cpp' 'tools/*.cpp' |
            { xargs -P"$jobs" -n4 clang-tidy -p build --quiet 2>&1 || true; } |
            { grep -E 'warning:|error:' || true; } >build/tidy.log
        if [ -s build/tidy.log ]; then cat build/tidy.log; exit 1; fi
        ;;
    asan)
        CXX=clang++ cmake -S . -B build-asan -DQV_SANITIZE=ON -DQV_BENCH=OFF \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        make -C build-asan -j"$jobs" --no-print-directory >/dev/null
        export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
        export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
        (cd build-asan && ctest --output-on-failure -j"$jobs" -E 'Show\.')
        build-asan/quorvane --render --data build/data --fps 60 >build-asan/show.log
        cat build-asan/show.log
        for tl in examples/*.tl; do
            build-asan/quorvane --render --data build/data --fps 60 --timeline "$tl" \
                >build-asan/example.log
            echo "$tl: $(head -1 build-asan/example.log)"
        done
        ;;
    fuzz)
        CXX=clang++ cmake -S . -B build-fuzz -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
        make -C build-fuzz -j"$jobs" --no-print-directory >/dev/null
        secs=${QV_FUZZ_SECONDS:-60}
        for f in build-fuzz/fuzz/fuzz_*; do
            name=$(basename "$f")
            corpus=build-fuzz/corpus/$name
            mkdir -p "$corpus"
            seeds=fuzz/seeds/$name
            scripts/fuzz_seed.sh "$name" "$corpus"
            args=(-max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 -max_len=65536
                -print_final_stats=1)
            [ -f "fuzz/$name.dict" ] && args+=(-dict="fuzz/$name.dict")
            echo "-- $name for ${secs}s"
            # New inputs go into the first directory: the corpus, never the seeds.
            dirs=("$corpus")
            [ -d "$seeds" ] && dirs+=("$seeds")
            "$f" "${args[@]}" "${dirs[@]}" 2>build-fuzz/$name.log ||
                { tail -50 build-fuzz/$name.log; exit 1; }
            grep -E 'stat::number_of_executed_units|Done' build-fuzz/$name.log || true
        done
        ;;
    web)
        scripts/web_build.sh >/dev/null
        python3 web/browser_test.py
        ;;
    *)
        echo "unknown stage $stage" >&2
        exit 2
        ;;
    esac
done
echo "== all checks passed"
