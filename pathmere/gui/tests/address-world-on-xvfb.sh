#!/usr/bin/env bash
# The built program, with every plug-in of the build's driver folder, over a world of two static recorders and a
# third listed one, on a virtual X display, driven as a user would: both recorders updated with only the HTTP port
# edited, then a start IP typed that would count the second onto the third's address. Afterwards both keep their
# addresses, the refusal sent nothing, and the program ended with status 0. It runs as installed (install_privately),
# and its log file of every line is searched for the password too. Screenshots (address-*.png) stay in the output
# folder. Run it inside a private network namespace, as every search.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh"
steps() {
    listed 1 || return 1
    shot 1-start
    note_plugins address

    # The first two recorders, only the HTTP port edited: each keeps its own address, mask and gateway.
    rows 1 2 || return 1
    field 917 253 8090
    field 917 475 admin
    field 917 506 Addr1Pass9
    shot 2-http-panel
    click 869 537
    box=$(await "Updated!" "HTTP port only") || return 1
    shot 3-http-updated
    dismiss "$box" || return 1

    # The start IP typed as the first's own: the second would get .22, which the third reports.
    field 917 129 192.0.2.21
    field 917 506 Addr1Pass9
    click 869 537
    # The refusal's tip over the start IP field (its top edge black where the panel is white).
    shows 835 133 '#000000' "the refusal's tip" || return 1
    shot 4-refused
    row 1 || return 1
    row 2 || return 1
    shot 5-end
    menu_exit
}
world_script address "$@"
cat > "$ORLAN_NVR_WORLD" << 'WORLD'
{"devices": [
  {"serial": "YRN0420260021", "mac": "02-00-00-00-04-21", "ipv4": "192.0.2.21", "model": "YR-NVR04",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Addr1Pass9",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "dhcp": false, "sdkPort": 8000, "httpPort": 80},
  {"serial": "YRN0820260024", "mac": "02-00-00-00-04-24", "ipv4": "192.0.2.24", "model": "YR-NVR08",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Addr1Pass9",
   "mask": "255.255.255.128", "gateway": "192.0.2.126", "dhcp": false, "sdkPort": 8001, "httpPort": 81},
  {"serial": "YRN1620260022", "mac": "02-00-00-00-04-22", "ipv4": "192.0.2.22", "model": "YR-NVR16",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Addr1Pass9",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "dhcp": false, "sdkPort": 8000, "httpPort": 80}
]}
WORLD
fail=0
drive_on_xvfb address
python3 - "$ORLAN_NVR_WORLD" << 'CHECK' || fail=1
import json, sys
devices = {d["serial"]: d for d in json.load(open(sys.argv[1]))["devices"]}
expected = {
    "YRN0420260021": ("192.0.2.21", "255.255.255.0", "192.0.2.1", 8000, 8090),
    "YRN0820260024": ("192.0.2.24", "255.255.255.128", "192.0.2.126", 8001, 8090),
    "YRN1620260022": ("192.0.2.22", "255.255.255.0", "192.0.2.1", 8000, 80),
}
bad = False
for serial, want in expected.items():
    d = devices[serial]
    got = (d.get("ipv4"), d.get("mask"), d.get("gateway"), d.get("sdkPort"), d.get("httpPort"))
    if got != want:
        print(f"{serial}: address, mask, gateway, SDK and HTTP port are {got}, not {want}")
        bad = True
sys.exit(1 if bad else 0)
CHECK
check_installed_run address
# The HTTP-only update sent one change per recorder; the refused one sent none.
changes=$(grep -c '"call":"SADP_ModifyDeviceNetParam"' "$ORLAN_NVR_WORLD.calls" || true)
[[ "$changes" == 2 ]] || { echo "$changes network changes journalled, not 2"; fail=1; }
no_password Addr1Pass9 "$out/address-pathmere.log" "$out/address-larkspan.log" "$ORLAN_NVR_WORLD.calls" \
    "$HOME/.larkspan/settings.conf"
echo "screenshots: $out/address-*.png"
exit $fail
