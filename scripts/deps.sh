#!/usr/bin/env bash
# The Debian packages each command needs, in one place: a new dependency goes into one list.
#   scripts/deps.sh NEED...            install the packages of these needs that are missing
#   scripts/deps.sh --list NEED...     print them, one a line
#   scripts/deps.sh --options NEED     print the CMake options a build with only NEED's
#                                      packages is configured with
# NEED is one of
#   play    compile, configure and link the program and the asset generator
#   video   ffmpeg, for --video (what play makes when there is no display)
#   web     play's packages and the browser toolchain
#   test    everything: the tests, benchmarks, fuzzers, checkers and the browser tests
set -euo pipefail

# The compiler, CMake and every library the program and tools/ link.
play=(build-essential cmake pkg-config libsdl1.2-dev libpng-dev liblz4-dev libdeflate-dev
      libsndfile1-dev)
video=(ffmpeg)
# emscripten, gzip for the compressed copies, python3 for web/serve.py.
web=(emscripten gzip python3)
# GoogleTest, Google Benchmark, clang for the sanitizer and fuzz builds, clang-tidy and
# clang-format for the checks, Xvfb for the window tests, sox for looking at sound, headless
# chromium for the browser tests.
test_only=(libgtest-dev libgmock-dev libbenchmark-dev clang clang-tidy clang-format
           libclang-rt-14-dev cppcheck xvfb xauth sox chromium chromium-driver)

# packages NEED: the packages of one need.
packages() {
    case $1 in
    play) printf '%s\n' "${play[@]}" ;;
    video) printf '%s\n' "${video[@]}" ;;
    web) printf '%s\n' "${play[@]}" "${web[@]}" ;;
    test) printf '%s\n' "${play[@]}" "${video[@]}" "${web[@]}" "${test_only[@]}" ;;
    *) echo "deps.sh: unknown need '$1' (play, video, web or test)" >&2; return 2 ;;
    esac
}

usage() {
    echo "usage: $0 [--list] NEED... | --options NEED   (NEED: play, video, web, test)" >&2
    exit 2
}

case ${1:-} in
--options)
    # Without GoogleTest and Google Benchmark the tests and benchmarks are not configured.
    case ${2:-} in
    play | web) echo "-DQV_TESTS=OFF -DQV_BENCH=OFF -DQV_FUZZ=OFF" ;;
    test) echo "-DQV_TESTS=ON -DQV_BENCH=ON" ;;
    *) usage ;;
    esac
    exit 0
    ;;
--list)
    shift
    [ $# -gt 0 ] || usage
    for need in "$@"; do packages "$need"; done | awk '!seen[$0]++'
    exit 0
    ;;
'' | -*) usage ;;
esac

for need in "$@"; do packages "$need" >/dev/null || usage; done
wanted=()
for need in "$@"; do mapfile -t -O ${#wanted[@]} wanted < <(packages "$need"); done
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
# play and web leave out recommended packages: their lists name everything their builds use,
# and a fresh machine then fetches about a sixth less. A test machine gets Debian's usual set.
opts=(-y -qq)
[[ " $* " == *" test "* ]] || opts+=(--no-install-recommends)
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# Not faults: debconf delays configuring (no apt-utils on a bare system), and in a container
# without an init system invoke-rc.d starts no services.
quiet='^(debconf: delaying package configuration|invoke-rc.d: could not determine current '
quiet+='runlevel|invoke-rc.d: WARNING: No init system and policy-rc.d missing)'
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install "${opts[@]}" "${missing[@]}" >/dev/null \
    2> >(grep -Ev "$quiet" >&2)
