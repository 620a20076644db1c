#!/usr/bin/env bash
# Quits the built program three ways over a world of two recorders, each on a
# fresh virtual display once the NVR search has started: by the menu's Exit,
# by closing the window as a window manager does (WM_DELETE_WINDOW) and by
# SIGTERM. Each run must end with status 0 and nothing on its log about a
# terminate, and the world's journal must show the search stopped and the SDK
# cleaned up after it started. Run it inside a private network namespace.
set -euo pipefail
steps=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh
source "$steps"
program=$1
out=$2
need_tools Xvfb:xvfb xdotool:xdotool import:imagemagick python3:python3
mkdir -p "$out"
fresh_home
export ORLAN_NVR_WORLD=$home/world.json
cat > "$ORLAN_NVR_WORLD" << 'WORLD'
{"devices": [
  {"serial": "YRN0820240001", "mac": "44-19-b6-00-00-21", "ipv4": "192.0.2.21", "model": "YR-NVR08",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "password": "Nvr1Old9x",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "sdkPort": 8000, "httpPort": 80},
  {"serial": "YRN1620240002", "mac": "44-19-b6-00-00-22", "ipv4": "192.0.2.22", "model": "YR-NVR16",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": false, "mask": "255.255.254.0",
   "gateway": "192.0.2.1", "sdkPort": 8001, "httpPort": 8080}
]}
WORLD

# Sends WM_DELETE_WINDOW to the window, as a window manager's close button does.
cat > "$home/close-window.py" << 'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no display")
window = int(sys.argv[1])
event = Event()
event.message.type = 33  # ClientMessage
event.message.send_event = 1
event.message.display = display
event.message.window = window
event.message.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.message.format = 32
event.message.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
PY

rm -f "$out/quit-menu-open.png"
fail=0
for way in menu close term; do
    rm -f "$ORLAN_NVR_WORLD.calls" "$out/quit-$way.log" "$out/quit-$way.png"
    set +e
    on_xvfb 80 bash -c '
        set -u
        source "$4"
        way=$3
        "$1" > "$2/quit-$way.log" 2>&1 &
        pid=$!
        if ! window=$(await "Norvane Pathmere" start 60); then
            ! running_child "$pid" || kill -KILL "$pid"
            exit 2
        fi
        # The rows of the search, then the quit.
        if ! listed 1; then
            ! running_child "$pid" || kill -KILL "$pid"
            exit 2
        fi
        capture root "$2/quit-$way.png"
        case $way in
        menu)
            # The menu button left of the arrows; Exit is its last item.
            xdotool mousemove --window "$window" 225 28 click 1
            if ! menu_open; then
                ! running_child "$pid" || kill -KILL "$pid"
                exit 2
            fi
            capture root "$2/quit-menu-open.png"
            xdotool key --clearmodifiers Up Return
            ;;
        close) python3 "$HOME/close-window.py" "$window" ;;
        term) kill -TERM "$pid" ;;
        esac
        # The program ends by itself; a hang is ended at the limit and fails.
        deadline=$((SECONDS + 60))
        while running_child "$pid" && ((SECONDS < deadline)); do
            sleep 0.2
        done
        if running_child "$pid"; then
            echo "$way: the program did not end within 60 seconds"
            kill -KILL "$pid"
        fi
        wait "$pid"
    ' bash "$program" "$out" "$way" "$steps"
    status=$?
    set -e
    calls=$(cat "$ORLAN_NVR_WORLD.calls" 2> /dev/null || true)
    # The journal after the search started: the stop, then the SDK clean-up.
    after=$(sed -n '/"call":"SADP_Start_V30"/,$p' <<< "$calls")
    problems=()
    [[ $status -eq 0 ]] || problems+=("exit status $status")
    grep -q '"call":"SADP_Stop"' <<< "$after" || problems+=("no SADP_Stop after the search started")
    grep -q '"call":"NET_DVR_Cleanup"' <<< "$(sed -n '/"call":"SADP_Stop"/,$p' <<< "$after")" ||
        problems+=("no NET_DVR_Cleanup after SADP_Stop")
    ! grep -q "terminate called" "$out/quit-$way.log" || problems+=("terminate on the log")
    if ((${#problems[@]})); then
        echo "quit by $way: ${problems[*]}"
        cat "$out/quit-$way.log"
        echo "$calls"
        fail=1
    else
        echo "quit by $way: status 0, journal ends with SADP_Stop and NET_DVR_Cleanup"
    fi
done
exit $fail
