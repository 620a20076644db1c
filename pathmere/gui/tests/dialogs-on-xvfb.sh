#!/usr/bin/env bash
# Shows every operation dialog, the activation panel and the main window (with
# one device listed, and with its menu open) in English and in Russian on a
# virtual X display and keeps a screenshot of each in the output folder; the
# ONVIF snapshot dialog talks to a fake device on loopback, so the script runs
# in a private network namespace (as ctest does under scripts/test.sh).
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh"
gallery=$1
out=$2
need_tools Xvfb:xvfb import:imagemagick convert:imagemagick
mkdir -p "$out"
# The window keeps its settings file in a home of its own.
fresh_home
fail=0
# Bounds of its own, well inside ctest's 300 s: a display and program that hang are ended after 60 s, and none
# starts after 200.
deadline=$((SECONDS + 200))
for dialog in reset upgrade upload snapshot onvif-snapshot activate window menu; do
    for language in en ru; do
        picture="$out/$dialog-$language.png"
        rm -f "$picture"
        if ((SECONDS >= deadline)); then
            echo "$dialog ($language): not shown, the script's 200 seconds had passed"; fail=1; continue
        fi
        if ! on_xvfb 60 "$gallery" "$dialog" "$language" "$picture" \
            > "$out/$dialog-$language.log" 2>&1; then
            echo "$dialog ($language) failed:"; cat "$out/$dialog-$language.log"; fail=1; continue
        fi
        # A painted dialog has far more than the background's few colours.
        colours=$(convert "$picture" -format %k info:)
        if ((colours < 8)); then
            echo "$dialog ($language): only $colours colours on the screen"; fail=1
        fi
        echo "screenshot: $picture"
    done
done
exit $fail
