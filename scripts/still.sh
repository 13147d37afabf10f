#!/usr/bin/env bash
# Writes docs/still.png: one frame of the show, rendered by the program itself.
#   scripts/still.sh [SECONDS]    the show time of the frame (default 30.5)
# Needs a build in build/ (cmake -S . -B build && make -C build -j2).
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p docs
build/quorvane --render --data build/data --screenshot "${1:-30.5}" docs/still.png >/dev/null
echo "wrote docs/still.png"
