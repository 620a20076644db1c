#!/usr/bin/env bash
# A user's road through the built program over a copy of the shipped sample world, on a virtual X display:
# activate a mixed selection (an activated and a new recorder), update three rows with the HTTP port edited,
# switch DHCP on for one, export a key request and reset a password, then quit through the menu. Each step leaves
# a screenshot in the output folder. Afterwards the world holds what the steps set, the program ended with status
# 0, and no password is in the output, the logs (the program runs as installed, install_privately, so its log file
# of every line is written), the world, its journal or the settings. Run it inside a private network namespace, as
# every search.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh"
steps() {
    listed 1 || return 1
    shot 1-start
    note_plugins sample

    # An activated and a new recorder: the panel skips the first, the second gets its first password.
    rows 1 3 || return 1
    field 910 440 admin
    field 910 471 Sample1Pass
    field 910 502 Sample1Pass
    shot 2-activation-panel
    click 855 537
    box=$(await "Activated!" "activation") || return 1
    shot 3-activated
    dismiss "$box" || return 1
    row 1 || return 1
    row 3 || return 1
    # The table shows the new state once the search reports the recorder again.
    click 314 28
    listed 2 || return 1

    # Three rows from 192.0.2.31; only the HTTP port edited, so each keeps its own SDK port.
    rows 1 2 3 || return 1
    field 917 129 192.0.2.31
    field 917 253 8090
    field 917 475 admin
    field 917 506 Sample1Pass
    shot 4-update-panel
    click 869 537
    box=$(await "Updated!" "three rows") || return 1
    shot 5-updated
    dismiss "$box" || return 1

    # DHCP on for the second: its row keeps the address the recorder reports.
    rows 1 3 || return 1
    click 744 100
    field 917 475 admin
    field 917 506 Sample1Pass
    shot 6-dhcp-panel
    click 869 537
    box=$(await "Updated!" "DHCP") || return 1
    shot 7-dhcp-updated
    dismiss "$box" || return 1
    row 2 || return 1

    # The key request of the first into the home folder, then its key file and a new password. The folder is typed
    # once the chooser has the keyboard, and the dialog's fields once the chooser has gone.
    rows 1 || return 1
    click 446 28
    focused "Reset Password" "reset dialog" > /dev/null || return 1
    click 524 300
    chooser=$(focused "Select directory" "directory chooser") || return 1
    xdotool type --delay 20 "$HOME"
    xdotool key Return
    gone "$chooser" "directory chooser" || return 1
    box=$(await "Finished\\." "key request export") || return 1
    shot 8-exported
    dismiss "$box" || return 1
    field 615 391 "$HOME/YRN0420260001.key"
    field 683 420 Reset5Pass
    field 683 448 Reset5Pass
    shot 9-reset-dialog
    click 735 483
    box=$(await "Finished!" "password reset") || return 1
    shot 10-reset
    # A reset that succeeds closes its dialog with the box.
    dismiss "$box" || return 1

    # Quit through the menu.
    menu_exit 11-menu
}
world_script sample "$@"
sample=$3
# A copy, as a user's try makes one: the stand-ins write the world back.
cp "$sample"/* "$home/"
export ORLAN_LOG_PATH=$home/lanbase.log
fail=0
drive_on_xvfb sample
python3 - "$ORLAN_NVR_WORLD" << 'CHECK' || fail=1
import json, sys
devices = {d["serial"]: d for d in json.load(open(sys.argv[1]))["devices"]}
expected = {
    "YRN0420260001": (True, "192.0.2.31", False, 8000, 8090),
    "YRN0820260002": (True, "192.0.2.32", True, 8001, 8090),
    "YRN1620260003": (True, "192.0.2.33", False, 8000, 8090),
    "DS7608202600004": (True, "192.0.2.24", False, 8000, 80),
}
bad = False
for serial, want in expected.items():
    d = devices[serial]
    got = (d.get("activated"), d.get("ipv4"), d.get("dhcp", False), d.get("sdkPort"), d.get("httpPort"))
    if got != want:
        print(f"{serial}: activated, address, DHCP, SDK and HTTP port are {got}, not {want}")
        bad = True
    if not isinstance(d.get("password"), dict):
        print(f"{serial}: the password is not a salted hash")
        bad = True
sys.exit(1 if bad else 0)
CHECK
grep -q '"call":"SADP_ResetPasswd"' "$ORLAN_NVR_WORLD.calls" || { echo "no password reset journalled"; fail=1; }
# A clean quit stops every search it started and cleans the SDK up.
starts=$(grep -c '"call":"SADP_Start_V30"' "$ORLAN_NVR_WORLD.calls" || true)
stops=$(grep -c '"call":"SADP_Stop"' "$ORLAN_NVR_WORLD.calls" || true)
[[ "$starts" == "$stops" ]] || { echo "$starts SADP searches started, $stops stopped"; fail=1; }
grep -q '"call":"NET_DVR_Cleanup"' "$ORLAN_NVR_WORLD.calls" || { echo "no NET_DVR_Cleanup journalled"; fail=1; }
grep -qsF "<KeyRequest>YRN0420260001-4821</KeyRequest>" "$HOME"/*YRN0420260001* || { echo "no key request file"; fail=1; }
# The secrets check below reads the log only if there is one to read.
[[ -s "$ORLAN_LOG_PATH" ]] || { echo "no log was written to $ORLAN_LOG_PATH"; fail=1; }
check_installed_run sample
for secret in Sample1Pass Sample4Pass Reset5Pass; do
    no_password "$secret" "$out/sample-pathmere.log" "$out/sample-larkspan.log" "$ORLAN_LOG_PATH" "$ORLAN_NVR_WORLD" \
        "$ORLAN_NVR_WORLD.calls" "$HOME/.larkspan/settings.conf"
done
echo "screenshots: $out/sample-*.png"
exit $fail
