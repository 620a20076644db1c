#!/usr/bin/env bash
# Pathmere as a user runs it, over the built Dynacolor plug-in and two simulated devices, on a virtual display:
# keeps a screenshot of the window once both devices are listed. Run inside `unshare --net --mount`: the device
# namespaces and their links exist only there.
#   pathmere-over-sim.sh <Pathmere binary> <driver folder with Orlan.Dynacolor.ipd/.rep> <output folder>
set -euo pipefail
program=$1
plugins=$2
out=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in Xvfb:xvfb xdotool:xdotool import:imagemagick ip:iproute2; do
    command -v "${tool%%:*}" > /dev/null || { echo "missing ${tool%%:*}: install the Debian package ${tool##*:}"; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
    for ns in dyn-known dyn-unknown; do ip netns del "$ns" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
ip link set lo up
mkdir -p /run/netns
mount -t tmpfs tmpfs /run/netns
ip netns add dyn-known
ip netns add dyn-unknown
ip link add dyn-h0 type veth peer name dyn-d0 netns dyn-known
ip link add dyn-h1 type veth peer name dyn-d1 netns dyn-unknown
ip addr add 192.0.2.1/24 dev dyn-h0 && ip link set dyn-h0 up
ip addr add 198.51.100.1/24 dev dyn-h1 && ip link set dyn-h1 up
ip -n dyn-known addr add 192.0.2.2/24 dev dyn-d0 && ip -n dyn-known link set dyn-d0 up && ip -n dyn-known link set lo up
ip -n dyn-unknown addr add 198.51.100.2/24 dev dyn-d1 && ip -n dyn-unknown link set dyn-d1 up
ip -n dyn-unknown link set lo up
probe=$(sed -n 's/.*SEARCH_PROBE\[\] = "\(.*\)";/\1/p' "$here/../SearchConstants.h")
first=$(sed -n 's/.*FIRST_SIGNATURE\[\] = "\(.*\)";/\1/p' "$here/../SearchConstants.h")
second=$(sed -n 's/.*SECOND_SIGNATURE\[\] = "\(.*\)";/\1/p' "$here/../SearchConstants.h")
ip netns exec dyn-known /usr/bin/python3 "$here/sim/broadcast_responder.py" --probe "$probe" --signature "$first" \
    --model NH063 --address 192.0.2.2 --mac 00:11:22:33:44:01 --lifetime 150 > "$work/known.log" 2>&1 &
pids+=($!)
ip netns exec dyn-unknown /usr/bin/python3 "$here/sim/broadcast_responder.py" --probe "$probe" --signature "$second" \
    --model XZ-unlisted --address 198.51.100.2 --port 8080 --mac 00:11:22:33:44:02 --lifetime 150 \
    > "$work/unknown.log" 2>&1 &
pids+=($!)

drivers="$work/drivers"
mkdir -p "$drivers" "$work/home/.larkspan"
cp "$plugins/Orlan.Dynacolor.ipd" "$plugins/Orlan.Dynacolor.rep" "$drivers/"
cat > "$work/home/.larkspan/settings.conf" <<CONF
[General]
configversion=2

[options]
brandFilter=
language=en
path=$drivers
CONF
export HOME="$work/home"
unset XDG_DATA_HOME
rm -f "$out/window.png"
"$here/../../../tests/support/on-xvfb.sh" bash -c '
    set -u
    "$1" > "$2/pathmere.log" 2>&1 &
    pid=$!
    status=1
    if timeout 60 xdotool search --sync --onlyvisible --name "^Norvane Pathmere$" > /dev/null; then
        # Both rows come with the first search round; the table is painted a moment later.
        for _ in $(seq 1 40); do
            if grep -q "probe" "$3/known.log" && grep -q "probe" "$3/unknown.log"; then break; fi
            sleep 0.5
        done
        sleep 5
        import -window root "$2/window.png" && status=0
    else
        echo "no window within 60 seconds"
    fi
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    exit $status
' bash "$program" "$out" "$work" || { cat "$out/pathmere.log"; exit 1; }
cat "$work/known.log" "$work/unknown.log"
echo "screenshot: $out/window.png"
