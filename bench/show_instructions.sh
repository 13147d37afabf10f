#!/usr/bin/env bash
# Instructions of the whole show, counted by callgrind (valgrind), which unlike
# wall time does not depend on what else the machine runs: the total, the
# instructions per frame (start-up included), the start-up alone, and per
# effect its instructions per render call and its share of the frames.
#   bench/show_instructions.sh [build dir] [extra quorvane options, e.g. --length 30]
# Without options it renders the built-in show at 60 frames a second with
# --dump /dev/null, as the golden check does.
set -euo pipefail
build=${1:-build}
shift || true
out=$(mktemp /tmp/qv-callgrind-XXXXXX)
times=$(mktemp /tmp/qv-times-XXXXXX)
trap 'rm -f "$out" "$times"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" "$build/quorvane" --render \
    --data "$build/data" --dump /dev/null --record-times "$times" "$@" >/dev/null 2>&1
frames=$(wc -l <"$times")
# Callgrind's file: "fn=(id) name" and "cfn=(id) name" name functions (later by
# id alone); "calls=N ..." is followed by the line holding the inclusive cost
# of those N calls.
awk -v frames="$frames" '
function name(s,   id) {
    if (match(s, /^\([0-9]+\)/)) {
        id = substr(s, 2, RLENGTH - 2)
        rest = substr(s, RLENGTH + 2)
        if (rest != "") names[id] = rest
        return names[id]
    }
    return s
}
/^summary:/ { total = $2 }
/^totals:/ { total = $2 }
/^fn=/ { fn = name(substr($0, 4)) }
/^cfn=/ { cfn = name(substr($0, 5)) }
/^calls=/ { split(substr($0, 7), c, " "); pending = c[1]; next }
pending != "" {
    calls[cfn] += pending
    cost[cfn] += $NF
    pending = ""
}
END {
    startup = 0
    for (f in calls) if (f ~ /^show_startup\(/) startup += cost[f]
    printf "whole run      %15.0f instructions\n", total
    printf "frames         %15d\n", frames
    if (frames > 0) printf "per frame      %15.0f instructions (start-up included)\n", total / frames
    printf "start-up       %15.0f instructions (show_startup)\n\n", startup
    printf "%-28s %10s %14s %12s\n", "render function", "calls", "instr/call", "instr/frame"
    for (f in calls) {
        if (f !~ /^fx_[a-z0-9_]+_render\(/ && f !~ /^g_update\(/) continue
        short = f
        sub(/\(.*/, "", short)
        per_frame = frames > 0 ? cost[f] / frames : 0
        printf "%-28s %10d %14.0f %12.0f\n", short, calls[f], cost[f] / calls[f], per_frame | "sort -k4 -nr"
    }
}' "$out"
