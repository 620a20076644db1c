#!/usr/bin/env bash
# The built program, with every plug-in of the build's driver folder, over a world of a DHCP recorder, a static one
# and a new one, on a virtual X display, driven as a user would: both activated recorders updated with only the
# HTTP port edited; an update with a wrong password during which Refresh is pressed; the new recorder activated.
# Afterwards each recorder keeps its own DHCP mode, the refusal was shown in its box, the activation panel gave way
# to the network panel, and the program ended with status 0. It runs as installed (install_privately), and its log
# file of every line is searched for the passwords too. Screenshots (mixed-*.png) stay in the output folder. Run it
# inside a private network namespace, as every search.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh"
steps() {
    listed 1 || return 1
    shot 1-start
    note_plugins mixed

    # The DHCP recorder and the static one, only the HTTP port edited: the DHCP box shows the modes differ.
    rows 1 2 || return 1
    field 917 129 192.0.2.51
    field 917 253 8090
    field 917 475 admin
    field 917 506 Mixed1Pass9
    shot 2-update-panel
    click 869 537
    box=$(await "Updated!" "two rows") || return 1
    shot 3-updated
    dismiss "$box" || return 1
    row 1 || return 1
    row 2 || return 1

    # The static one with a wrong password; Refresh while the recorder takes its time to refuse.
    rows 2 || return 1
    field 917 475 admin
    field 917 506 Wrong1Pass9
    click 869 537
    click 314 28
    shot 4-refresh-pressed
    box=$(await "Failed!" "refused update after Refresh") || return 1
    shot 5-refused
    dismiss "$box" || return 1
    listed 2 || return 1

    # The new recorder: the activation panel at the default width, then the panel that follows activation.
    rows 3 || return 1
    field 917 405 admin
    field 917 436 Mixed3Pass9
    field 917 467 Mixed3Pass9
    shot 6-activation-panel
    click 862 537
    box=$(await "Activated!" "activation") || return 1
    dismiss "$box" || return 1
    # The network panel's first field (its top edge black) where the activation panel showed its lock.
    shows 900 117 '#000000' "the network panel after activation" || return 1
    shot 7-after-activation
    row 3 || return 1

    menu_exit
}
world_script mixed "$@"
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
# The refused update is the one ERROR.
check_installed_run mixed 1
grep -q '"call":"SADP_ModifyDeviceNetParam".*"error":2024' "$ORLAN_NVR_WORLD.calls" ||
    { echo "no refused network change journalled"; fail=1; }
grep -q '^ERROR: .*SADP error=2024' "$out/mixed-larkspan.log" || { echo "the refusal is not in the log file"; fail=1; }
logs=("$out/mixed-pathmere.log" "$out/mixed-larkspan.log" "$ORLAN_LOG_PATH" "$ORLAN_NVR_WORLD.calls"
    "$HOME/.larkspan/settings.conf")
# The world's author wrote the first in clear; the stand-ins never write one.
no_password Mixed1Pass9 "${logs[@]}"
no_password Wrong1Pass9 "${logs[@]}" "$ORLAN_NVR_WORLD"
no_password Mixed3Pass9 "${logs[@]}" "$ORLAN_NVR_WORLD"
echo "screenshots: $out/mixed-*.png"
exit $fail
