#!/usr/bin/env bash
# Installs what is needed, builds a sanitizer tree and runs every test inside a
# private network namespace, so no test can reach the machine's own network.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh" --test
build="${ORLAN_TEST_BUILD:-$root/build/test}"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORLAN_SANITIZE=ON
cmake --build "$build" --parallel "$jobs"
# RTP and SDP fuzz targets: a small clang tree, each target a fixed, seeded
# number of inputs; a crash fails the run.
"$root/scripts/fuzz.sh" --quick
cd "$build"
userns=()
[[ "$(id -u)" -ne 0 ]] && userns=(--map-root-user)
exec unshare --net "${userns[@]}" -- bash -c '
    set -e
    ip link set lo up
    ctest --output-on-failure --parallel "$1" --timeout 300
' bash "$jobs"
