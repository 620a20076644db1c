#!/usr/bin/env bash
# Installs what is needed, builds in Release and starts the desktop program.
#   run.sh                     Pathmere searches this machine's own networks, as a LAN tool does
#   run.sh --private-network   Pathmere runs in a fresh network namespace that has only loopback: the form
#                              for checks on development and CI machines, whose networks a search must never reach
# Further arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/jobs.sh"
private=""
if [[ "${1:-}" == "--private-network" ]]; then
    private=1
    shift
fi

# The display: a namespace of its own reaches the X server only through its socket file.
display="${DISPLAY:-}"
if [[ -z "$display" ]]; then
    echo "No display: DISPLAY is not set. Run this in a desktop session, or on a virtual display:" >&2
    echo "    xvfb-run -a scripts/run.sh${private:+ --private-network}" >&2
    exit 1
fi
display_host="${display%%:*}"
display_number="${display#*:}"
display_number="${display_number%%.*}"
if [[ -n "$private" ]] && { [[ -n "$display_host" && "$display_host" != unix ]] ||
    [[ ! -S "/tmp/.X11-unix/X$display_number" ]]; }; then
    echo "The display $display has no X socket file /tmp/.X11-unix/X$display_number, which a private network" >&2
    echo "namespace needs. Use a local display, or a virtual one: xvfb-run -a scripts/run.sh --private-network" >&2
    exit 1
fi

"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLAN_TESTS=OFF
cmake --build "$build" --parallel "$(orlan_build_jobs)"
program="$build/pathmere/Pathmere"

if [[ -n "$private" ]]; then
    userns=()
    [[ "$(id -u)" -ne 0 ]] && userns=(--map-root-user)
    exec unshare --net "${userns[@]}" -- bash -c 'ip link set lo up && exec "$@"' bash "$program" "$@"
fi
exec "$program" "$@"
