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

# on_xvfb SECONDS COMMAND...: runs the command on a virtual display of its own, whose number the server chooses
# (tests/support/on-xvfb.sh), within a bound of its own, well inside the test's ctest TIMEOUT: past it the display,
# the command and every process it started are ended (timeout signals its whole process group) with a line that
# says so, and the status is timeout's 124.
on_xvfb() {
    local limit=$1 status=0
    shift
    timeout -k 10 "$limit" "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../../../tests/support/on-xvfb.sh" "$@" ||
        status=$?
    ((status != 124)) || echo "ended after its $limit seconds: $1 ${2:-}" >&2
    return $status
}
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
# The program takes input in the order it was sent, so a step waits only where the program changes what takes the
# next input by itself: a dialog it maps, a window it closes, a table it fills from a search.
click() { xdotool mousemove "$1" "$2" click 1; }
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
# Waits for the window as await does, then gives it the keyboard and waits until it has it; its id. Keys typed
# before a dialog is mapped and focused go to the window under it.
focused() {
    local id
    id=$(await "$@") || return 1
    timeout 10 xdotool windowfocus --sync "$id" || { echo "the window \"$1\" took no focus ($2)" >&2; return 1; }
    echo "$id"
}
# Waits until the window of that id is no longer shown, 30 seconds at most: input meant for the window under it
# reaches that only then. A search that fails (a window closed while it was read) is asked again.
gone() {
    local deadline=$((SECONDS + 30)) shown
    while ((SECONDS < deadline)); do
        if shown=$(xdotool search --onlyvisible --name . 2> /dev/null); then
            grep -qx "$1" <<< "$shown" || return 0
        fi
        sleep 0.2
    done
    echo "the window $1 still shows after 30 seconds ($2)" >&2
    return 1
}
# The colour (#RRGGBB) of the screen's pixel at x y.
pixel() { timeout 20 import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }
# Waits until the pixel at x y shows (or, with "not", no longer shows) the colour, 30 seconds (the fifth argument)
# at most; the fourth names the step.
shows() {
    local x=$1 y=$2 negate= colour deadline
    [[ "$3" != not ]] || { negate=1; shift; }
    deadline=$((SECONDS + ${5:-30}))
    while ((SECONDS < deadline)); do
        colour=$(pixel "$x" "$y") || colour=
        if [[ -n "$colour" && ( -z "$negate" && "$colour" == "$3" || -n "$negate" && "$colour" != "$3" ) ]]; then
            return 0
        fi
        sleep 0.2
    done
    echo "after ${5:-30} seconds the pixel at $x,$y is ${colour:-unread}, wanted ${negate:+other than }$3 ($4)" >&2
    return 1
}
# Closes a result box with its OK button, after the screenshot. A focus that never comes (the box has closed) fails
# the step after 10 seconds.
dismiss() {
    timeout 10 xdotool windowfocus --sync "$1" key Return || { echo "the box $1 took no focus" >&2; return 1; }
    gone "$1" "the box's OK"
}
# The rows' check boxes, by ID order: the middle of row n's box (x 11), the colour there when it is checked (the
# tick's), and the colour of its left edge (x 4), which only a listed row shows.
row_y() { echo $((100 + 31 * ($1 - 1))); }
CHECKED='#242424'
BOX_EDGE='#C8C8C8'
# Toggles row n's check box and waits until it shows the other state: the side panel is refilled from the new
# selection in the same turn, so what is typed there next lands in the refilled panel. A click the program did not
# take (seen on two loaded cores: one of two rows checked) is sent again, three times at most.
row() {
    local y was try
    y=$(row_y "$1")
    was=$(pixel 11 "$y") || return 1
    for try in 1 2 3; do
        click 11 "$y"
        if [[ "$was" == "$CHECKED" ]]; then
            shows 11 "$y" not "$CHECKED" "row $1 unchecked" 10 2> /dev/null && return 0
        else
            shows 11 "$y" "$CHECKED" "row $1 checked" 10 2> /dev/null && return 0
        fi
        echo "row $1: the click $try did not change its check box" >&2
    done
    return 1
}
# Toggles the rows' check boxes in turn.
rows() {
    local r
    for r in "$@"; do row "$r" || return 1; done
}

# The menu of the menu button left of the arrows is open once its black left edge shows (x 206, beside the
# table's head).
menu_open() { shows 206 60 '#000000' "the menu open"; }
# Quits through the menu: the menu button, then Exit, its last item, with a screenshot of the open menu when a name
# is given.
menu_exit() {
    xdotool mousemove 225 28 mousedown 1
    menu_open || return 1
    xdotool mouseup 1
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
# $2: the bound in seconds for the display and all it runs (240).
drive_on_xvfb() {
    local status
    on_xvfb "${2:-240}" bash "$(readlink -f "${BASH_SOURCE[-1]}")" --drive "$program" "$out" ||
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
# searches anew) and the table lists a row for each Norvane recorder of the world (the brand filter hides the
# others): a click on a row that has not come yet is lost.
listed() {
    await "Norvane Pathmere" "start" > /dev/null || return 1
    local deadline=$((SECONDS + 60)) starts count
    while starts=$(grep -c '"call":"SADP_Start_V30"' "$ORLAN_NVR_WORLD.calls" 2> /dev/null || true)
        ((${starts:-0} < $1)); do
        ((SECONDS < deadline)) || { echo "the search did not start $1 times within 60 seconds" >&2; return 1; }
        sleep 0.2
    done
    count=$(python3 -c 'import json, sys
print(sum(d.get("oem") == "Norvane" for d in json.load(open(sys.argv[1]))["devices"]))' "$ORLAN_NVR_WORLD") || return 1
    shows 4 "$(row_y "$count")" "$BOX_EDGE" "the table's $count rows" 60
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
