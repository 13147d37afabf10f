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
    build/quorvane --print-timeline >"$corpus/builtin.tl"
    cp examples/*.tl "$corpus"/
    ;;
fuzz_show)
    # The timelines, each played at a few times (the words after "#times").
    build/quorvane --print-timeline >"$corpus/builtin.tl"
    cp examples/*.tl "$corpus"/
    for f in "$corpus"/*.tl; do printf '\n#times\n\x00\x10\x00\x80\xf0\xff' >>"$f"; done
    ;;
fuzz_reload)
    # Each example reloaded as itself and as the next one, at a quarter of
    # its length, then drawn at an eighth and three quarters.
    set -- examples/*.tl
    for f in "$@"; do
        next=${2:-$1}
        [ $# -gt 1 ] && shift
        for new in "$f" "$next"; do
            { cat "$f"; printf '\n#new\n'; cat "$new"; printf '\n#times\n\x00\x40\x00\x20\x00\xc0'; } \
                >"$corpus/$(basename "$f" .tl)-$(basename "$new" .tl).in"
        done
    done
    ;;
esac
