#!/usr/bin/env bash
# Instructions from the program's start to its first frame, counted by
# callgrind (valgrind): dynamic linking, options, start-up (pictures, sound,
# tables, slots), all that runs before show_frame is first called; then the
# functions that cost most in that span (their own instructions).
#   bench/show_startup.sh [build dir] [extra quorvane options, e.g. --wav x.wav]
set -euo pipefail
build=${1:-build}
shift || true
dir=$(mktemp -d /tmp/qv-startup-XXXXXX)
trap 'rm -rf "$dir"' EXIT
# A render of one frame; the counters are written out when show_frame starts.
valgrind --tool=callgrind --callgrind-out-file="$dir/cg" --dump-before='show_frame*' \
    "$build/quorvane" --render --data "$build/data" --length 0.001 --dump /dev/null "$@" \
    >/dev/null 2>&1
first="$dir/cg.1" # the span before the first show_frame
total=$(awk '/^(summary|totals):/ { print $2; exit }' "$first")
printf 'to the first frame %15d instructions\n\n' "$total"
callgrind_annotate --auto=no --threshold=90 "$first" 2>/dev/null |
    awk '/file:function/ { go = 1; getline; next } go && NF { print }' | head -15
