#!/usr/bin/env bash
# Whole-show throughput: renders the built-in show offline and prints the
# program's own report (frames, seconds, frames per second, per-effect times).
#   bench/show_throughput.sh [build dir] [extra quorvane options]
set -euo pipefail
build=${1:-build}
shift || true
"$build/quorvane" --render --data "$build/data" "$@"
