#!/usr/bin/env bash
# The built program, with every plug-in of the build's driver folder, over a world of two static recorders and a
# third listed one, on a virtual X display, driven as a user would: both recorders updated with only the HTTP port
# edited, then a start IP typed that would count the second onto the third's address, and the mask alone typed that
# would put the second on its subnet's network address. Then over a copy of the shipped sample world (the third
# argument) with the default brand filter, whose fourth recorder is of another brand and not listed: a count-up of
# two rows and one row typed onto its address. Afterwards every recorder keeps its address, the refusals sent
# nothing, and the program ended with status 0 each time. It runs as installed (install_privately), and its log
# file of every line is searched for the password too. Screenshots (address-*.png, hidden-*.png) stay in the output
# folder. Run it inside a private network namespace, as every search.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh"
steps() { if [[ "$world" == hidden ]]; then hidden_steps; else address_steps; fi; }
address_steps() {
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

    # The mask alone on the second (.24/25): a /29 makes .24 its network address.
    rows 2 || return 1
    field 917 160 255.255.255.248
    field 917 475 admin
    field 917 506 Addr1Pass9
    click 869 537
    # The refusal's tip over the mask field.
    shows 835 164 '#000000' "the mask refusal's tip" || return 1
    shot 5-mask-refused
    row 2 || return 1
    shot 6-end
    menu_exit
}
# The sample world: its fourth recorder, DS7608202600004 at .24, is of another brand and not listed.
hidden_steps() {
    listed 1 || return 1
    shot 1-start
    note_plugins hidden

    # Two rows counted up from .24: the first would take the unlisted recorder's address.
    rows 1 2 || return 1
    field 917 129 192.0.2.24
    field 917 475 admin
    field 917 506 Sample1Pass
    click 869 537
    shows 835 133 '#000000' "the count-up refusal's tip" || return 1
    shot 2-count-up-refused
    row 1 || return 1
    row 2 || return 1

    # One row typed onto it.
    rows 2 || return 1
    field 917 129 192.0.2.24
    field 917 475 admin
    field 917 506 Sample1Pass
    click 869 537
    shows 835 133 '#000000' "the typed address's refusal tip" || return 1
    shot 3-one-refused
    row 2 || return 1
    shot 4-end
    menu_exit
}
world_script "${ADDRESS_WORLD:-address}" "$@"
sample=$3
# fail=1 unless each device of the world $1 has the network values the same device of the world $2 names.
world_holds() {
    python3 - "$1" "$2" << 'CHECK' || fail=1
import json, sys
world, want = ({d["serial"]: d for d in json.load(open(path))["devices"]} for path in sys.argv[1:])
bad = False
for serial, values in want.items():
    for key in ("ipv4", "mask", "gateway", "dhcp", "sdkPort", "httpPort"):
        if key in values and world[serial].get(key) != values[key]:
            print(f"{serial}: {key} is {world[serial].get(key)}, not {values[key]}")
            bad = True
sys.exit(1 if bad else 0)
CHECK
}
# After the session $1: the installed run's checks, $2 network changes in the world's journal, the password $3 in
# none of the files.
session_checks() {
    local changes
    check_installed_run "$1"
    changes=$(grep -c '"call":"SADP_ModifyDeviceNetParam"' "$ORLAN_NVR_WORLD.calls" || true)
    [[ "$changes" == "$2" ]] || { echo "$1: $changes network changes journalled, not $2"; fail=1; }
    no_password "$3" "$out/$1-pathmere.log" "$out/$1-larkspan.log" "$ORLAN_NVR_WORLD.calls" \
        "$HOME/.larkspan/settings.conf"
}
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
# Two sessions: each within half the test's time.
drive_on_xvfb address 130
# Each recorder keeps its address, mask and gateway; the HTTP port is the one typed.
cat > "$home/address-expected.json" << 'EXPECTED'
{"devices": [
  {"serial": "YRN0420260021", "ipv4": "192.0.2.21", "mask": "255.255.255.0", "gateway": "192.0.2.1",
   "sdkPort": 8000, "httpPort": 8090},
  {"serial": "YRN0820260024", "ipv4": "192.0.2.24", "mask": "255.255.255.128", "gateway": "192.0.2.126",
   "sdkPort": 8001, "httpPort": 8090},
  {"serial": "YRN1620260022", "ipv4": "192.0.2.22", "mask": "255.255.255.0", "gateway": "192.0.2.1",
   "sdkPort": 8000, "httpPort": 80}
]}
EXPECTED
world_holds "$ORLAN_NVR_WORLD" "$home/address-expected.json"
# The HTTP-only update sent one change per recorder; the refused ones sent none.
session_checks address 2 Addr1Pass9

# The sample world, in a copy, with the settings' defaults.
world=hidden
export ADDRESS_WORLD=hidden
rm -f "$out/hidden"-*
rm -rf "$HOME/.larkspan"
mkdir "$home/sample"
cp "$sample"/* "$home/sample/"
export ORLAN_NVR_WORLD=$home/sample/world.json
drive_on_xvfb hidden 130
world_holds "$ORLAN_NVR_WORLD" "$sample/world.json"
# Both refusals sent nothing.
session_checks hidden 0 Sample1Pass
echo "screenshots: $out/address-*.png $out/hidden-*.png"
exit $fail
