#!/usr/bin/env bash
# The built program, with every plug-in of the build's driver folder, over a world of a DHCP recorder, a static one
# and a new one, on a virtual X display, driven as a user would: both activated recorders updated with only the
# HTTP port edited; an update with a wrong password during which Refresh is pressed; the new recorder activated.
# Afterwards each recorder keeps its own DHCP mode, the refusal was shown in its box, the activation panel gave way
# to the network panel, and the program ended with status 0. The program runs as installed, with its log file: in a
# private mount namespace a folder over /opt holds the plug-ins and the Logs folder, so every line of the session,
# debug ones included, is written and searched for the passwords. Screenshots (mixed-*.png) stay in the output
# folder. Run it inside a private network namespace, as every search.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh"
if [[ "${1:-}" == --drive ]]; then
    shift
    program=$1
    out=$2
    if [[ -z "${MIXED_INSTALLED:-}" ]]; then
        MIXED_INSTALLED=1 exec unshare --mount --propagation private -- bash "$(readlink -f "$0")" --drive "$@"
    fi
    install=/opt/Norvane/Pathmere
    mount -t tmpfs -o mode=0755 tmpfs /opt
    mkdir -p "$install/Logs"
    ln -s "$MIXED_DRIVERS"/* "$install/"
    shot() { capture root "$out/mixed-$1.png"; }
    # Waits until the search has reported every recorder since the last mark (a Refresh empties the table).
    listed() {
        local deadline=$((SECONDS + 30))
        until (($(grep -c '"call":"SADP_Start_V30"' "$ORLAN_NVR_WORLD.calls" 2> /dev/null || echo 0) >= $1)) ||
            ((SECONDS >= deadline)); do
            sleep 0.2
        done
        sleep 3
    }

    "$program" > "$out/mixed-pathmere.log" 2>&1 &
    pid=$!
    steps() {
        await "Norvane Pathmere" "start" > /dev/null || return 1
        listed 1
        shot 1-start
        # The plug-ins the program has loaded by now.
        grep -o 'Orlan\.[A-Za-z]*\.ipd' "/proc/$pid/maps" | sort -u > "$out/mixed-plugins"

        # The DHCP recorder and the static one, only the HTTP port edited: the DHCP box shows the modes differ.
        row 1
        row 2
        field 917 129 192.0.2.51
        field 917 253 8090
        field 917 475 admin
        field 917 506 Mixed1Pass9
        shot 2-update-panel
        click 869 537
        box=$(await "Updated!" "two rows") || return 1
        shot 3-updated
        dismiss "$box" || return 1
        row 1
        row 2

        # The static one with a wrong password; Refresh while the recorder takes its time to refuse.
        row 2
        field 917 475 admin
        field 917 506 Wrong1Pass9
        click 869 537
        click 314 28
        shot 4-refresh-pressed
        box=$(await "Failed!" "refused update after Refresh") || return 1
        shot 5-refused
        dismiss "$box" || return 1
        listed 2

        # The new recorder: the activation panel at the default width, then the panel that follows activation.
        row 3
        field 917 405 admin
        field 917 436 Mixed3Pass9
        field 917 467 Mixed3Pass9
        shot 6-activation-panel
        click 862 537
        box=$(await "Activated!" "activation") || return 1
        dismiss "$box" || return 1
        sleep 1
        shot 7-after-activation
        row 3

        menu_exit
    }
    steps_then_exit "$out/mixed-exit-status"
    cp "$install/Logs/larkspan.log" "$out/mixed-larkspan.log" || true
    exit 0
fi

program=$1
out=$2
export MIXED_DRIVERS=$3
need_tools Xvfb:xvfb xdotool:xdotool import:imagemagick python3:python3
mkdir -p "$out"
rm -f "$out"/mixed-*
fresh_home
export ORLAN_NVR_WORLD=$home/world.json
# The static recorder takes 3 s over a network change, long enough for a Refresh in between.
cat > "$ORLAN_NVR_WORLD" << 'WORLD'
{"devices": [
  {"serial": "YRN0420260011", "mac": "02-00-00-00-03-11", "ipv4": "192.0.2.41", "model": "YR-NVR04",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Mixed1Pass9",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "dhcp": true, "sdkPort": 8000, "httpPort": 80},
  {"serial": "YRN0820260012", "mac": "02-00-00-00-03-12", "ipv4": "192.0.2.42", "model": "YR-NVR08",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Mixed1Pass9",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "dhcp": false, "sdkPort": 8001, "httpPort": 8081,
   "delays": {"SADP_ModifyDeviceNetParam": 3000}},
  {"serial": "YRN1620260013", "mac": "02-00-00-00-03-13", "ipv4": "192.0.2.43", "model": "YR-NVR16",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": false,
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "dhcp": false, "sdkPort": 8000, "httpPort": 80}
]}
WORLD
export ORLAN_LOG_PATH=$out/mixed-lanbase.log
fail=0
drive_on_xvfb mixed
python3 - "$ORLAN_NVR_WORLD" << 'CHECK' || fail=1
import json, sys
devices = {d["serial"]: d for d in json.load(open(sys.argv[1]))["devices"]}
expected = {
    "YRN0420260011": (True, "192.0.2.41", True, 8000, 8090),
    "YRN0820260012": (True, "192.0.2.52", False, 8001, 8090),
    "YRN1620260013": (True, "192.0.2.43", False, 8000, 80),
}
bad = False
for serial, want in expected.items():
    d = devices[serial]
    got = (d.get("activated"), d.get("ipv4"), d.get("dhcp", False), d.get("sdkPort"), d.get("httpPort"))
    if got != want:
        print(f"{serial}: activated, address, DHCP, SDK and HTTP port are {got}, not {want}")
        bad = True
sys.exit(1 if bad else 0)
CHECK
for plugin in Dynacolor HikvisionNvr Norvane OnvifWrapper; do
    grep -qx "Orlan.$plugin.ipd" "$out/mixed-plugins" || { echo "Orlan.$plugin.ipd was not loaded"; fail=1; }
done
grep -q '"call":"SADP_ModifyDeviceNetParam".*"error":2024' "$ORLAN_NVR_WORLD.calls" ||
    { echo "no refused network change journalled"; fail=1; }
# The log file holds the session's driver lines, debug ones included, or its search below proves nothing.
grep -q '^DEBUG: ' "$out/mixed-larkspan.log" 2> /dev/null && grep -q 'SADP' "$out/mixed-larkspan.log" ||
    { echo "the log file holds no debug lines of the session"; fail=1; }
for secret in Mixed1Pass9 Wrong1Pass9 Mixed3Pass9; do
    for file in "$out/mixed-pathmere.log" "$out/mixed-larkspan.log" "$ORLAN_LOG_PATH" "$ORLAN_NVR_WORLD" \
        "$ORLAN_NVR_WORLD.calls" "$HOME/.larkspan/settings.conf"; do
        [[ -f "$file" ]] || continue
        # The world's author wrote the first in clear; the stand-ins never write one.
        [[ "$file" == "$ORLAN_NVR_WORLD" && "$secret" == Mixed1Pass9 ]] && continue
        if grep -qF "$secret" "$file"; then
            echo "a password is in $(basename "$file")"
            fail=1
        fi
    done
done
echo "screenshots: $out/mixed-*.png"
exit $fail
