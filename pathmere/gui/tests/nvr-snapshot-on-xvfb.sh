#!/usr/bin/env bash
# The built program's snapshot of a recorder on a virtual X display: a world of
# one Norvane recorder whose channel 1 gives an ffmpeg test picture; the row is
# checked, the snapshot button clicked, the login typed, and the snapshot
# dialog kept as a screenshot in the output folder, which must show the
# picture (many colours, not a grey box). Run it inside a private network
# namespace, as every search.
set -euo pipefail
steps=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/xvfb-steps.sh
source "$steps"
program=$1
out=$2
need_tools Xvfb:xvfb xdotool:xdotool import:imagemagick convert:imagemagick ffmpeg:ffmpeg
mkdir -p "$out"
rm -f "$out/nvr-snapshot.png" "$out/nvr-snapshot-window.png" "$out/nvr-snapshot-pathmere.log"
fresh_home
export ORLAN_NVR_WORLD=$home/world.json
ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=640x480 -frames:v 1 "$home/channel1.jpg"
cat > "$ORLAN_NVR_WORLD" << WORLD
{"devices": [
  {"serial": "YRN0820240001", "mac": "44-19-b6-00-00-21", "ipv4": "192.0.2.21", "model": "YR-NVR08",
   "oem": "Norvane", "firmware": "V4.30.000", "activated": true, "user": "admin", "password": "Nvr1Old9x",
   "mask": "255.255.255.0", "gateway": "192.0.2.1", "sdkPort": 8000, "httpPort": 80,
   "media": {"1": {"jpeg": "$home/channel1.jpg"}}}
]}
WORLD

on_xvfb 150 bash -c '
    set -u
    source "$3"
    "$1" > "$2/nvr-snapshot-pathmere.log" 2>&1 &
    pid=$!
    status=1
    # The row once listed, its check box, then the snapshot button of the tool bar; the login is typed once its
    # dialog has the keyboard, and the snapshot dialog is kept once it shows the picture (many colours).
    if await "Norvane Pathmere" start 60 > /dev/null && listed 1 && row 1; then
        click 568 28
        if login=$(focused "Enter user name and password" login) && xdotool type --delay 50 admin &&
            xdotool key Tab && xdotool type --delay 50 Nvr1Old9x && xdotool key Return && gone "$login" login &&
            dialog=$(await "YR-NVR08 - 192\.0\.2\.21 .*" snapshot 60); then
            deadline=$((SECONDS + 60))
            while ((SECONDS < deadline)); do
                capture "$dialog" "$2/nvr-snapshot.png" || break
                (($(convert "$2/nvr-snapshot.png" -format %k info:) >= 50)) && { status=0; break; }
                sleep 0.2
            done
            ((status == 0)) || echo "the snapshot dialog did not show the picture within 60 seconds"
            capture root "$2/nvr-snapshot-window.png" || status=1
        fi
    fi
    stop_program "$pid"
    exit $status
' bash "$program" "$out" "$steps" || { cat "$out/nvr-snapshot-pathmere.log"; exit 1; }
# The program ends by the kill, so its status is not looked at: the leak check at exit reports on its log.
! grep -q "ERROR: LeakSanitizer" "$out/nvr-snapshot-pathmere.log" || { echo "leaks at exit:"; cat "$out/nvr-snapshot-pathmere.log"; exit 1; }
colours=$(convert "$out/nvr-snapshot.png" -format %k info:)
if ((colours < 50)); then
    echo "the snapshot dialog shows $colours colours, not the channel's picture"
    exit 1
fi
grep -q '"call":"NET_DVR_CaptureJPEGPicture_NEW","channel":1' "$ORLAN_NVR_WORLD.calls" || { echo "no capture of channel 1"; exit 1; }
echo "screenshot: $out/nvr-snapshot.png ($colours colours)"
