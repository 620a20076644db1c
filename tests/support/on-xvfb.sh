#!/usr/bin/env bash
# on-xvfb.sh COMMAND...: runs the command on a virtual display of its own (1280x800, 24 bits) and ends with its
# status. Xvfb chooses a free display number under its lock files and reports it (-displayfd), so scripts started
# together never race for one, as they did over the first number without a lock file (xvfb-run -a). Local clients
# reach it through its socket; it listens on no TCP port.
set -euo pipefail
command -v Xvfb > /dev/null || { echo "missing Xvfb: install the Debian package xvfb"; exit 1; }
work=$(mktemp -d)
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
server=$!
stop() {
    kill "$server" 2> /dev/null || true
    wait "$server" 2> /dev/null || true
    rm -rf "$work"
}
trap stop EXIT
number=
read -r -t 30 number < "$work/display" || true
if [[ ! "$number" =~ ^[0-9]+$ ]]; then
    echo "Xvfb reported no display within 30 seconds:"
    cat "$work/xvfb.log"
    exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit $status
