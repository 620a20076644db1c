#!/usr/bin/env bash
# on-xvfb.sh: eight commands started together each reach a display of their own, no two the same.
#   displays-apart.sh [runner]   (default: on-xvfb.sh beside the tests' folder)
set -euo pipefail
runner=${1:-$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../on-xvfb.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for i in $(seq 1 8); do
    "$runner" bash -c 'echo "$DISPLAY $(xdotool getdisplaygeometry)" > "$1"; sleep 1' bash "$work/$i" &
    pids+=($!)
done
fail=0
for pid in "${pids[@]}"; do wait "$pid" || fail=1; done
cat "$work"/* 2> /dev/null || true
seen=$(cat "$work"/* 2> /dev/null | grep -c " 1280 800$" || true)
apart=$(cut -d' ' -f1 "$work"/* 2> /dev/null | sort -u | wc -l)
[[ $fail -eq 0 && $seen -eq 8 && $apart -eq 8 ]] ||
    { echo "of 8 commands: $seen reached a 1280x800 display, $apart displays apart"; exit 1; }
