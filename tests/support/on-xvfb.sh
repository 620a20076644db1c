#!/usr/bin/env bash
# on-xvfb.sh COMMAND...: runs the command on a virtual display of its own (1280x800, 24 bits) and ends with its
# status. Xvfb chooses a free display number under its lock files and reports it (-displayfd), so scripts started
# together never race for one, as they did over the first number without a lock file (xvfb-run -a). Local clients
# reach it through its socket; it listens on no TCP port.
set -euo pipefail
command -v Xvfb > /dev/null || { echo "missing Xvfb: install the Debian package xvfb"; exit 1; }
command -v xdotool > /dev/null || { echo "missing xdotool: install the Debian package xdotool"; exit 1; }
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/running-child.sh"
work=$(mktemp -d)
server=
stop() {
    if [[ -n "$server" ]]; then
        ! running_child "$server" || kill "$server" 2> /dev/null || true
        wait "$server" 2> /dev/null || true
    fi
}
trap 'stop; rm -rf "$work"' EXIT
# A server that reported its number can still be gone before a client reaches it (seen once under load: the
# program found no display), so a display counts once a client has reached it; three servers at the most. It never
# resets (-noreset): by default it starts over each time its last client leaves, and the scripts' short xdotool
# calls come and go while the program connects.
number=
for attempt in 1 2 3; do
    rm -f "$work/display"
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    server=$!
    number=
    read -r -t 30 number < "$work/display" || true
    if [[ "$number" =~ ^[0-9]+$ ]]; then
        for _ in $(seq 1 50); do
            DISPLAY=":$number" xdotool getdisplaygeometry > /dev/null 2>&1 && break 2
            running_child "$server" || break
            sleep 0.1
        done
    fi
    echo "Xvfb (attempt $attempt) gave no display a client reaches (reported: '${number}'):"
    cat "$work/xvfb.log"
    stop
    server=
    number=
done
[[ -n "$number" ]] || exit 1
status=0
DISPLAY=":$number" "$@" || status=$?
# A command that failed on a server that had gone shows what the server said.
if ((status != 0)) && ! running_child "$server"; then
    echo "Xvfb on :$number ended during the command:" >&2
    cat "$work/xvfb.log" >&2
fi
exit $status
