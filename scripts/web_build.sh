#!/usr/bin/env bash
# Builds the browser version into build-web/: the engine compiled to WebAssembly with
# emscripten, our page (web/), and the data of the native asset generator (build/data) as a
# preloaded package, with gzip copies for web/serve.py. Needs the native build configured.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's emscripten runs its tools with the system node, which finds their modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
make -C build -j"$(nproc)" --no-print-directory qv_data >/dev/null
# emcmake repeats the command it runs ("configure: cmake ... --experimental-wasm-threads") on
# standard error; that line is not a warning, the ones after it may be.
emcmake cmake -S web -B build-web -DQV_DATA_DIR="$PWD/build/data" >/dev/null \
    2> >(grep -v '^configure: cmake ' >&2)
make -C build-web -j"$(nproc)" --no-print-directory
