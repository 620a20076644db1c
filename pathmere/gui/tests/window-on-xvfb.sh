#!/usr/bin/env bash
# Starts the built program on a virtual X display as a new user would, waits
# (under a limit) for its window, keeps a screenshot with the program's output
# in the output folder, and checks the picture and the settings file written.
set -euo pipefail
steps=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh
source "$steps"
program=$1
out=$2
need_tools Xvfb:xvfb xdotool:xdotool import:imagemagick convert:imagemagick
mkdir -p "$out"
rm -f "$out/window.png" "$out/pathmere.log"
fresh_home

# A window is visible before it is painted: screenshots are taken until the
# header's and the toolbar's colours (#61b4e4, #0c1f2d) show, or the limit passes.
on_xvfb 150 bash -c '
    set -u
    source "$3"
    "$1" > "$2/pathmere.log" 2>&1 &
    pid=$!
    status=1
    if await "Norvane Pathmere" start 60 > "$2/window-id"; then
        deadline=$((SECONDS + 60))
        while ((SECONDS < deadline)); do
            capture root "$2/window.png"
            colours=$(convert "$2/window.png" -format %c histogram:info:-)
            if grep -q "#61B4E4" <<< "$colours" && grep -q "#0C1F2D" <<< "$colours"; then
                status=0
                break
            fi
        done
        [[ $status -eq 0 ]] || echo "the window did not show its colours within 60 seconds"
    fi
    stop_program "$pid"
    exit $status
' bash "$program" "$out" "$steps" || { cat "$out/pathmere.log"; exit 1; }
# The program ends by the kill, so its status is not looked at: the leak check at exit reports on its log.
! grep -q "ERROR: LeakSanitizer" "$out/pathmere.log" || { echo "leaks at exit:"; cat "$out/pathmere.log"; exit 1; }

echo "screenshot: $out/window.png"
fail=0
settings="$HOME/.larkspan/settings.conf"
for line in "configversion=2" "brandFilter=Norvane" "path=/opt/Norvane/Pathmere/" "name=Larkspan"; do
    grep -qx "$line" "$settings" || { echo "settings.conf lacks $line"; fail=1; }
done
[[ $fail -eq 0 ]] || { cat "$out/pathmere.log"; cat "$settings"; }
exit $fail
