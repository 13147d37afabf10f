#!/usr/bin/env bash
# Fills a fuzzer's corpus directory with seeds made from the project's own data.
set -euo pipefail
name=$1 corpus=$2
case $name in
fuzz_pcx)
    # The smallest generated pictures: real, well-formed inputs that run fast.
    ls -S build/data/gfx/*.pcx | tail -6 | xargs -I{} cp {} "$corpus"/
    ;;
fuzz_timeline)
    build/quorvane --print-timeline >"$corpus/builtin.txt" 2>/dev/null || true
    cp examples/*.txt "$corpus"/ 2>/dev/null || true
    ;;
esac
