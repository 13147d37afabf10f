#!/usr/bin/env bash
# The golden frame-dump MD5s of tests/golden_dumps.txt: the whole show and every example at
# 60 frames a second, rendered by BUILD/quorvane on BUILD/data (BUILD defaults to build).
#   scripts/golden.sh [BUILD]            print them
#   scripts/golden.sh --check [BUILD]    compare with the file, exit 1 on any difference
#   scripts/golden.sh --write [BUILD]    rewrite the file (after a deliberate change of the art)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=print
case "${1:-}" in --check | --write) mode=${1#--}; shift ;; esac
b=${1:-build}
md5() { "$b/quorvane" --render --data "$b/data" "$@" --dump - 2>/dev/null | md5sum | cut -d' ' -f1; }
body="show $(md5)"$'\n'
for tl in examples/*.tl; do body+="$tl $(md5 --timeline "$tl")"$'\n'; done
case $mode in
print) printf '%s' "$body" ;;
write)
    { grep '^#' tests/golden_dumps.txt; printf '%s' "$body"; } >tests/golden_dumps.txt.new
    mv tests/golden_dumps.txt.new tests/golden_dumps.txt
    ;;
check)
    if ! diff <(grep -v '^#' tests/golden_dumps.txt) <(printf '%s' "$body"); then
        echo "frame dumps differ from tests/golden_dumps.txt (< expected, > now)" >&2
        exit 1
    fi
    ;;
esac
