#!/usr/bin/env bash
# Builds the RTP and SDP libFuzzer targets with clang in a tree of their own
# and runs each on a copy of its seed inputs.
#   fuzz.sh           a long run: FUZZ_SECONDS (300) per target
#   fuzz.sh --quick   the test command's run: a fixed, seeded number of inputs
# A crash leaves its input in the build tree's crashes folder and fails the
# run; move it into lanbase/rtp/fuzz/regressions/<target>/ so the tests replay it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ORLAN_FUZZ_BUILD:-$root/build/fuzz}"
cmake -S "$root/lanbase/rtp/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build "$build" --parallel "$(nproc)"
seeds="$root/lanbase/rtp/fuzz/seeds"
crashes="$build/crashes"
mkdir -p "$crashes"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
declare -A runs=([sdp]=40000 [rtp]=5000 [h264]=12000 [h265]=12000 [jpeg]=5000 [annexb]=15000)
status=0
for target in sdp rtp h264 h265 jpeg annexb; do
    mkdir -p "$work/$target"
    cp "$seeds/$target/"* "$work/$target/"
    if [[ "${1:-}" == "--quick" ]]; then
        limit=(-runs="${runs[$target]}" -seed=1)
    else
        limit=(-max_total_time="${FUZZ_SECONDS:-300}")
    fi
    if ! "$build/fuzz_$target" "${limit[@]}" -max_len=4096 -artifact_prefix="$crashes/$target-" \
        "$work/$target" > "$work/$target.log" 2>&1; then
        echo "fuzz_$target found a crash (input in $crashes):"
        tail -40 "$work/$target.log"
        status=1
    else
        echo "fuzz_$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$work/$target.log")"
    fi
done
exit $status
