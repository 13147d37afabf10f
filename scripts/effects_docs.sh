#!/usr/bin/env bash
# The effect reference: docs/effects.md and the contract table of docs/timeline.md from the
# effects' own descriptions, and docs/effects/NAME.png rendered by the program from each
# example timeline docs/effects/NAME.tl (the last frame, pixel-doubled). The pictures are
# kept in the repository; a test fails when they differ from what the program draws. Also
# the rows of the words in the built-in scroller pictures, in docs/timeline.md.
#   scripts/effects_docs.sh [BUILD]     BUILD defaults to build (tests built, data generated)
set -euo pipefail
cd "$(dirname "$0")/.."
b=${1:-build}
tests='Reference.CommittedDocs*:Reference.CommittedPictures*:AssetsDocs.*'
QV_UPDATE_GENERATED=1 "$b/tests/qv_tests" --gtest_filter="$tests" >/dev/null || true
"$b/tests/qv_tests" --gtest_filter="$tests" | tail -1
