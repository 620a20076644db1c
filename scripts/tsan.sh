#!/usr/bin/env bash
# The ThreadSanitizer stage: a tree of its own (build/tsan, -O1 -g
# -fsanitize=thread) that builds only the targets of orlan_tsan (the test
# executables where threads meet, their plug-ins and liblanbase.so), then runs
# the tests labelled "tsan" inside a private network namespace.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/jobs.sh"
"$root/scripts/install-deps.sh" --test
tsan="${ORLAN_TSAN_BUILD:-$root/build/tsan}"
jobs="$(nproc)"
# Without unity batches: each source compiles alone, so one that builds only thanks to a header an earlier source
# of its batch included fails here.
cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORLAN_TSAN=ON -DORLAN_UNITY=OFF
cmake --build "$tsan" --target orlan_tsan --parallel "$(orlan_build_jobs)"
userns=()
[[ "$(id -u)" -ne 0 ]] && userns=(--map-root-user)
cd "$tsan"
# TSan needs a fixed address-space layout; without it, it may abort on an
# "unexpected memory mapping".
exec unshare --net "${userns[@]}" -- bash -c '
    set -e
    ip link set lo up
    setarch "$(uname -m)" -R ctest -L tsan --output-on-failure --parallel "$1" --timeout 300
' bash "$jobs"
