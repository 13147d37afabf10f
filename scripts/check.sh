#!/usr/bin/env bash
# Every check CI runs: unit and end-to-end tests on the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== tests"
(cd build && ctest --output-on-failure -j2)
