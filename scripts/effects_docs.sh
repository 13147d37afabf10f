#!/usr/bin/env bash
# The effect reference: docs/effects.md and the contract table of docs/timeline.md from the
# effects' own descriptions, and docs/effects/NAME.png rendered by the program from each
# example timeline docs/effects/NAME.tl (the last frame, pixel-doubled).
#   scripts/effects_docs.sh [BUILD]     BUILD defaults to build
set -euo pipefail
cd "$(dirname "$0")/.."
b=${1:-build}
for tl in docs/effects/*.tl; do
    length=$(awk '$1 == "length" { print $2 }' "$tl")
    "$b/quorvane" --data "$b/data" --timeline "$tl" --presentation doubled \
        --screenshot "$length" "${tl%.tl}.png" >/dev/null
done
QV_UPDATE_GENERATED=1 "$b/tests/qv_tests" --gtest_filter='Reference.CommittedDocs*' >/dev/null || true
"$b/tests/qv_tests" --gtest_filter='Reference.CommittedDocs*' | tail -1
