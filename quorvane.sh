#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   ./quorvane.sh play [options]   install what is missing, build, generate the data, play
#   ./quorvane.sh test             install what is missing, build, run every test and check
set -euo pipefail
cd "$(dirname "$0")"
cmd=${1:-play}
shift || true

build() {
    scripts/deps.sh
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    make -C build -j"$(nproc)" --no-print-directory
}

case "$cmd" in
play)
    build
    if [ -n "${DISPLAY:-}" ]; then
        exec build/quorvane --data build/data "$@"
    fi
    echo "No display found: playing with SDL's dummy video and audio drivers (--headless)."
    echo "To watch it, run this on a desktop, or under Xvfb: xvfb-run ./quorvane.sh play"
    exec build/quorvane --headless --data build/data "$@"
    ;;
test)
    build
    scripts/check.sh
    ;;
*)
    echo "usage: $0 play [quorvane options] | test" >&2
    exit 2
    ;;
esac
