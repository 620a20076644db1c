# shellcheck shell=bash
# Steps shared by the window tests on a virtual X display; sourced, not run.

# Each tool:package pair's tool on PATH, or a failure naming the Debian package to install.
need_tools() {
    local tool
    for tool in "$@"; do
        command -v "${tool%%:*}" > /dev/null ||
            { echo "missing ${tool%%:*}: install the Debian package ${tool##*:}"; exit 1; }
    done
}

# Runs a command on a virtual display of its own, whose number the server chooses (tests/support/on-xvfb.sh).
on_xvfb() { "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../../../tests/support/on-xvfb.sh" "$@"; }
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../../../tests/support/running-child.sh"

# A fresh home in $home for the program's settings, gone when the script ends.
fresh_home() {
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    export HOME=$home
    unset XDG_DATA_HOME
}

# A screenshot of a window (root: the whole screen) into a file. Given a window that has closed, import waits for a
# click to choose one, so it has 20 seconds.
capture() { timeout 20 import -window "$1" "$2"; }

# The steps of a user driving the window with xdotool; the world scripts' shot() is below, other scripts name their own.
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
# Replaces a field's text, as a user selects it and types.
field() {
    xdotool mousemove "$1" "$2" click 1 key ctrl+a
    xdotool type --delay 20 "$3"
}
# Waits for the window whose whole title matches the pattern; its id, or a failure naming the step.
# A search fails with BadWindow when a window closes while it is read, so it
# is asked again until the window is there or 30 seconds (the third argument) have gone.
await() {
    local limit=${3:-30} deadline=$((SECONDS + ${3:-30})) id
    while ((SECONDS < deadline)); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
        if [[ -n "$id" ]]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    echo "no window \"$1\" within $limit seconds ($2); shown:" >&2
    xdotool search --onlyvisible --name . getwindowname %@ >&2 || true
    return 1
}
# Closes a result box with its OK button, after the screenshot. A focus that never comes (the box has closed) fails
# the step after 10 seconds.
dismiss() {
    timeout 10 xdotool windowfocus --sync "$1" key Return || { echo "the box $1 took no focus" >&2; return 1; }
    sleep 0.5
}
# The rows' check boxes, by ID order.
row() { click 11 $((100 + 31 * ($1 - 1))); }
# Clicks the rows' check boxes in turn, then gives the side panel time to refill from the new selection: what is
# typed or clicked there before that is lost on a loaded machine (two cores, the other window tests beside).
rows() {
    local r
    for r in "$@"; do row "$r"; done
    sleep 3
}

# Quits through the menu: the menu button left of the arrows, then Exit, its last item, with a screenshot of the
# open menu when a name is given.
menu_exit() {
    xdotool mousemove 225 28 mousedown 1
    sleep 0.8
    xdotool mouseup 1
    sleep 0.5
    [[ -z "${1:-}" ]] || shot "$1"
    click 247 112
}

# Runs the script's steps() against the program of $pid, which must end with the menu's Exit, and writes the
# program's exit status to the file; failed steps leave the screenshot "failed" and end the program and the script.
steps_then_exit() {
    local status=0
    if ! steps; then
        shot failed
        stop_program "$pid"
        exit 1
    fi
    for _ in $(seq 1 150); do
        running_child "$pid" || break
        sleep 0.2
    done
    if running_child "$pid"; then
        echo "the program did not end within 30 seconds of Exit"
        kill "$pid"
    fi
    wait "$pid" || status=$?
    echo "$status" > "$1"
}

# Runs the script again with --drive "$program" "$out" on a virtual display, then reads the program's exit status
# from "$out/<name>-exit-status": fail=1 unless it is 0. Its output "$out/<name>-pathmere.log" is shown on a failure.
drive_on_xvfb() {
    local status
    on_xvfb bash "$(readlink -f "${BASH_SOURCE[-1]}")" --drive "$program" "$out" ||
        { cat "$out/$1-pathmere.log"; exit 1; }
    status=$(cat "$out/$1-exit-status")
    [[ "$status" == 0 ]] || { echo "the program ended with status $status"; tail -5 "$out/$1-pathmere.log"; fail=1; }
}

# Ends the program of that pid if it still runs, and reaps it, whatever its status.
stop_program() {
    ! running_child "$1" || kill "$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
}

# The world scripts' steps. Their --drive part runs again in a private mount namespace where a folder over /opt is
# the program's install folder: the build's plug-ins ($PATHMERE_TEST_DRIVERS) as the installer lays them out, and
# the Logs folder, so the program writes its log file of every line, debug ones included ($install/Logs). Call it
# with the --drive part's arguments.
install_privately() {
    if [[ -z "${PATHMERE_INSTALLED:-}" ]]; then
        PATHMERE_INSTALLED=1 exec unshare --mount --propagation private -- \
            bash "$(readlink -f "${BASH_SOURCE[-1]}")" --drive "$@"
    fi
    install=/opt/Norvane/Pathmere
    mount -t tmpfs -o mode=0755 tmpfs /opt
    mkdir -p "$install/Logs"
    ln -s "$PATHMERE_TEST_DRIVERS"/* "$install/"
}
# Waits for the main window, then until the recorders' search has started $1 times (a Refresh empties the table and
# searches anew) and a moment for its rows.
listed() {
    await "Norvane Pathmere" "start" > /dev/null || return 1
    local deadline=$((SECONDS + 60))
    until (($(grep -c '"call":"SADP_Start_V30"' "$ORLAN_NVR_WORLD.calls" 2> /dev/null || echo 0) >= $1)) ||
        ((SECONDS >= deadline)); do
        sleep 0.2
    done
    sleep 3
}
# The plug-ins the program of $pid has loaded by now, into "$out/$1-plugins"; its log file into "$out/$1-larkspan.log"
# when the program has ended.
note_plugins() { grep -o 'Orlan\.[A-Za-z]*\.ipd' "/proc/$pid/maps" | sort -u > "$out/$1-plugins"; }
keep_log_file() { cp "$install/Logs/larkspan.log" "$out/$1-larkspan.log" || true; }

# After the drive: fail=1 unless every shipped plug-in was loaded, the log file holds the session's debug lines, and
# its ERROR lines are the $2 (default none) the run asked for: a normal path logs none.
check_installed_run() {
    local plugin errors
    for plugin in Dynacolor HikvisionNvr Norvane OnvifWrapper; do
        grep -qx "Orlan.$plugin.ipd" "$out/$1-plugins" || { echo "Orlan.$plugin.ipd was not loaded"; fail=1; }
    done
    # Without the recorders' debug lines the search for passwords below proves nothing.
    grep -q '^DEBUG: .*SADP' "$out/$1-larkspan.log" 2> /dev/null ||
        { echo "the log file holds no debug lines of the session"; fail=1; }
    errors=$(grep -c '^ERROR: ' "$out/$1-larkspan.log" 2> /dev/null || true)
    if [[ "${errors:-0}" != "${2:-0}" ]]; then
        echo "the log file holds ${errors:-0} ERROR lines, not ${2:-0}:"
        grep '^ERROR: ' "$out/$1-larkspan.log"
        fail=1
    fi
}
# fail=1 when the password $1 is in any of the other files that exist.
no_password() {
    local secret=$1 file
    shift
    for file in "$@"; do
        [[ -f "$file" ]] || continue
        if grep -qF "$secret" "$file"; then
            echo "a password is in $(basename "$file")"
            fail=1
        fi
    done
}

# The world scripts' frame, called after their steps(). Driven (--drive PROGRAM OUT, on the display drive_on_xvfb
# made): the program runs as installed, steps() drives it, its exit status and log file are kept, and the script
# ends here. Otherwise: program and out from the arguments, the tools checked, the output folder cleared of the
# world's files, a fresh home with $ORLAN_NVR_WORLD in it; the script then writes the world, drives and checks.
world_script() {
    world=$1
    shift
    if [[ "${1:-}" == --drive ]]; then
        program=$2
        out=$3
        install_privately "$program" "$out"
        "$program" > "$out/$world-pathmere.log" 2>&1 &
        pid=$!
        steps_then_exit "$out/$world-exit-status"
        keep_log_file "$world"
        exit 0
    fi
    program=$1
    out=$2
    need_tools Xvfb:xvfb xdotool:xdotool import:imagemagick python3:python3
    mkdir -p "$out"
    rm -f "$out/$world"-*
    fresh_home
    export ORLAN_NVR_WORLD=$home/world.json
}
# A screenshot of the whole screen as "$out/<world>-<name>.png".
shot() { capture root "$out/$world-$1.png"; }
