#!/usr/bin/env bash
# One entry point for a fresh Debian machine:
#   ./quorvane.sh play [options]   install what is missing, build, generate the data, play
#   ./quorvane.sh test             install what is missing, build, run every test and check
#   ./quorvane.sh web [--port N]   install what is missing, build the browser version, serve it
set -euo pipefail
cd "$(dirname "$0")"
cmd=${1:-play}
shift || true

# configure NEED: configure build/ for what NEED builds. play and web configure a new build/
# without the tests and benchmarks (their packages are test's); a build/ configured before keeps
# its settings, so a developer's tests stay on, and test turns them on.
configure() {
    local opts=()
    if [ "$1" = test ] || [ ! -f build/CMakeCache.txt ]; then
        read -ra opts <<<"$(scripts/deps.sh --options "$1")"
    fi
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${opts[@]}" >/dev/null
}

case "$cmd" in
play)
    # Only what playing needs: the program and its pictures and sound (and ffmpeg to make a
    # video of them when there is no screen).
    if [ -n "${DISPLAY:-}" ]; then scripts/deps.sh play; else scripts/deps.sh play video; fi
    configure play
    make -C build -j"$(nproc)" --no-print-directory quorvane qv_data
    if [ -n "${DISPLAY:-}" ]; then
        # 60 frames a second are plenty to watch; the engine alone would use a whole core.
        exec build/quorvane --data build/data --max-fps 60 "$@"
    fi
    # No screen to play on: make the show something to watch instead.
    echo "No display found, so the show is rendered to show.mp4 (pictures and sound) and a"
    echo "still to docs/still.png; this takes a few minutes. To watch it live, run this on a desktop."
    scripts/still.sh
    build/quorvane --render --data build/data --video show.mp4 "$@"
    echo "The show is in $(pwd)/show.mp4 ($(du -h show.mp4 | cut -f1))."
    echo "Watch it with any video player, e.g. 'mpv show.mp4', 'vlc show.mp4' or 'ffplay show.mp4',"
    echo "or copy it to a machine with a screen."
    ;;
test)
    scripts/deps.sh test
    configure test
    make -C build -j"$(nproc)" --no-print-directory
    scripts/check.sh
    ;;
web)
    port=8080
    while [ $# -gt 0 ]; do
        case $1 in
        --port) port=${2:?--port needs a number}; shift 2 ;;
        *) echo "usage: $0 web [--port N]" >&2; exit 2 ;;
        esac
    done
    # The port is checked before the build, which takes minutes.
    python3 web/serve.py --check-port "$port" || exit 2
    scripts/deps.sh web
    configure web
    scripts/web_build.sh
    exec python3 web/serve.py build-web "$port"
    ;;
*)
    echo "usage: $0 play [quorvane options] | test | web [--port N]" >&2
    exit 2
    ;;
esac
