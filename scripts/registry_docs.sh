#!/usr/bin/env bash
# Regenerates the parts of docs/timeline.md and fuzz/fuzz_timeline.dict that list the effects
# and their fields, from the effect registry (the test that checks them writes them).
#   scripts/registry_docs.sh [BUILD]     BUILD defaults to build
set -euo pipefail
cd "$(dirname "$0")/.."
b=${1:-build}
QV_UPDATE_GENERATED=1 "$b/tests/qv_tests" --gtest_filter='Registry.Generated*' >/dev/null || true
"$b/tests/qv_tests" --gtest_filter='Registry.Generated*' | tail -1
