#!/usr/bin/env bash
# Installs the Debian packages Quorvane needs to build, play and test.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libsdl1.2-dev libgtest-dev libgmock-dev libbenchmark-dev
      libpng-dev liblz4-dev libdeflate-dev libimagequant-dev libsndfile1-dev clang clang-tidy
      clang-format libclang-rt-14-dev cppcheck xvfb xauth sox ffmpeg emscripten gzip python3
      chromium chromium-driver)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
