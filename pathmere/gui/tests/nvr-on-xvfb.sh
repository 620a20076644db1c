#!/usr/bin/env bash
# Starts the built program on a virtual X display over a world of two Norvane
# recorders (one new) and one Hikvision recorder, waits (under limits) for its
# window and for the NVR search to start, and keeps a screenshot in the output
# folder. Run it inside a private network namespace, as every search.
set -euo pipefail
steps=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh
source "$steps"
program=$1
out=$2
need_tools Xvfb:xvfb xdotool:xdotool import:imagemagick convert:imagemagick
mkdir -p "$out"
rm -f "$out/nvr-window.png" "$out/nvr-pathmere.log"
fresh_home
export ORLAN_NVR_WORLD=$home/world.json
cat > "$ORLAN_NVR_WORLD" << 'WORLD'
{"devices": [
  {"serial": "YRN0820240001", "mac": "44-19-b6-00-00-21", "ipv4": "192.0.2.21", "model": "YR-NVR08",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "password": "Nvr1Old9x",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "sdkPort": 8000, "httpPort": 80},
  {"serial": "YRN1620240002", "mac": "44-19-b6-00-00-22", "ipv4": "192.0.2.22", "model": "YR-NVR16",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": false, "mask": "255.255.254.0",
   "gateway": "192.0.2.1", "dhcp": true, "sdkPort": 8001, "httpPort": 8080},
  {"serial": "DS7608202400003", "mac": "44-19-b6-00-00-23", "ipv4": "192.0.2.23", "model": "DS-7608NI",
   "oem": "Hikvision", "firmware": "V4.22.005", "activated": true, "password": "Other9Pass",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "sdkPort": 8000, "httpPort": 80}
]}
WORLD

on_xvfb 150 bash -c '
    set -u
    source "$3"
    "$1" > "$2/nvr-pathmere.log" 2>&1 &
    pid=$!
    status=1
    # The search has started once SADP journalled its start; the picture is taken once its rows are listed.
    if await "Norvane Pathmere" start 60 > /dev/null && listed 1; then
        capture root "$2/nvr-window.png" && status=0
    fi
    stop_program "$pid"
    exit $status
' bash "$program" "$out" "$steps" || { cat "$out/nvr-pathmere.log"; exit 1; }
# The program ends by the kill, so its status is not looked at: the leak check at exit reports on its log.
! grep -q "ERROR: LeakSanitizer" "$out/nvr-pathmere.log" || { echo "leaks at exit:"; cat "$out/nvr-pathmere.log"; exit 1; }
echo "screenshot: $out/nvr-window.png"
