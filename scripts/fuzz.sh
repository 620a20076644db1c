#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, in the one tree of fuzz/ (each
# folder below a binary folder of its own), and runs each on a copy of its
# seed inputs.
#   fuzz.sh           a long run: FUZZ_SECONDS (300) per target
#   fuzz.sh --quick   the test command's run: a fixed, seeded number of inputs
#   fuzz.sh [--quick] TARGET...   only those targets (tree/name, e.g. media/ts)
# Targets run in a private network namespace: a parser of connection strings
# may ask the resolver about a host name it was given.
# A crash leaves its input in the build tree's crashes folder and fails the
# run; move it into the tree's regressions/<target>/ so the tests replay it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/jobs.sh"
build="${ORLAN_FUZZ_BUILD:-$root/build/fuzz}"
quick=0
if [[ "${1:-}" == "--quick" ]]; then
    quick=1
    shift
fi
declare -A folders=([rtp]=lanbase/rtp/fuzz [media]=lanbase/media/fuzz [lanbase]=lanbase/fuzz
    [onvif]=drivers/onvif/fuzz [dynacolor]=drivers/dynacolor/fuzz [nvr]=platform/nvrworld/fuzz [camera]=camera/host/fuzz)
# Inputs of the quick run, chosen so that the whole stage stays under a minute.
declare -A runs=(
    [rtp/sdp]=40000 [rtp/rtp]=5000 [rtp/rtcp]=100000 [rtp/h264]=12000 [rtp/h265]=12000 [rtp/jpeg]=5000 [rtp/annexb]=15000
    [media/ts]=8000 [media/ps]=20000 [media/h265]=8000 [media/j2k]=4000 [media/mjpeg]=8000
    [lanbase/http_head]=20000 [lanbase/http_chunked]=20000 [lanbase/http_auth]=20000 [lanbase/url]=20000
    [lanbase/repository]=600 [lanbase/rtsp_response]=20000 [lanbase/sdp_session]=20000
    [lanbase/ssdp]=20000 [lanbase/mdns]=20000 [onvif/probematch]=20000
    [dynacolor/motion]=200000 [dynacolor/cgi_lists]=100000 [nvr/records]=2000 [camera/frame]=100000)
order=(rtp/sdp rtp/rtp rtp/rtcp rtp/h264 rtp/h265 rtp/jpeg rtp/annexb media/ts media/ps media/h265 media/j2k media/mjpeg
    lanbase/http_head lanbase/http_chunked lanbase/http_auth lanbase/url lanbase/repository lanbase/rtsp_response
    lanbase/sdp_session lanbase/ssdp lanbase/mdns onvif/probematch dynacolor/motion dynacolor/cgi_lists nvr/records
    camera/frame)
[[ $# -gt 0 ]] && order=("$@")
# Only the targets that run; in the tree each is <tree>_fuzz_<name>.
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build "$build" --parallel "$(orlan_build_jobs)" --target "${order[@]/\//_fuzz_}"
crashes="$build/crashes"
mkdir -p "$crashes"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
userns=()
[[ "$(id -u)" -ne 0 ]] && userns=(--map-root-user)
# One target: its corpus, its run, its log, and its exit status in a file.
run_target() {
    local entry="$1" tree="${1%%/*}" target="${1#*/}"
    local corpus="$work/$tree-$target"
    mkdir -p "$corpus"
    cp "$root/${folders[$tree]}/seeds/$target/"* "$corpus/"
    local limit
    if [[ $quick -eq 1 ]]; then
        limit=(-runs="${runs[$entry]}" -seed=1)
    else
        limit=(-max_total_time="${FUZZ_SECONDS:-300}")
    fi
    local code=0
    unshare --net "${userns[@]}" -- "$build/$tree/fuzz_$target" "${limit[@]}" -max_len=4096 \
        -artifact_prefix="$crashes/$tree-$target-" "$corpus" > "$corpus.log" 2>&1 || code=$?
    echo "$code" > "$corpus.status"
}
# The targets run side by side, as many at a time as there are cores; the
# reports follow in the order above once all have ended.
jobs="$(nproc)"
running=0
for entry in "${order[@]}"; do
    if [[ $running -ge $jobs ]]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$entry" &
    running=$((running + 1))
done
wait
status=0
for entry in "${order[@]}"; do
    tree="${entry%%/*}"
    target="${entry#*/}"
    log="$work/$tree-$target.log"
    if [[ "$(cat "$work/$tree-$target.status" 2>/dev/null)" != 0 ]]; then
        echo "$tree fuzz_$target found a crash (input in $crashes):"
        tail -40 "$log"
        status=1
    else
        echo "$tree fuzz_$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log")"
    fi
done
exit $status
