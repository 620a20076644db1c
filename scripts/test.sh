#!/usr/bin/env bash
# Installs what is needed, builds a sanitizer tree and runs every test inside a
# private network namespace, so no test can reach the machine's own network.
# Each stage prints how long it took, and the run ends with all of them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/jobs.sh"
build="${ORLAN_TEST_BUILD:-$root/build/test}"
jobs="$(nproc)"
# Most tests wait on peers and timers: on a small machine six at a time keep
# two cores busy (four left a fifth of them idle), not overloaded.
test_jobs=$((jobs > 6 ? jobs : 6))

stages=()
# stage <name> <command...>: runs the command and records its wall time; a
# failing stage still reports its time before the run stops.
stage() {
    local name="$1" start status=0
    shift
    start="$(date +%s)"
    "$@" || status=$?
    local seconds=$(($(date +%s) - start))
    local line
    line="$(printf '== stage %-9s %3dm%02ds%s' "$name" $((seconds / 60)) $((seconds % 60)) \
        "$([[ $status -ne 0 ]] && echo "  (failed, status $status)")")"
    echo "$line"
    stages+=("$line")
    if [[ $status -ne 0 ]]; then
        summary
        exit $status
    fi
}
summary() {
    echo "== stage times ($jobs cores, ${build_jobs:-no} compiles at once)"
    printf '%s\n' "${stages[@]}"
}

run_tests() {
    local userns=()
    [[ "$(id -u)" -ne 0 ]] && userns=(--map-root-user)
    (cd "$build" && unshare --net "${userns[@]}" -- bash -c '
        set -e
        ip link set lo up
        ctest --output-on-failure --parallel "$1" --timeout 300
    ' bash "$test_jobs")
}

stage install "$root/scripts/install-deps.sh" --test
# A new tree on a machine whose compiler cache cannot hit (none, turned off,
# or empty) builds faster with precompiled headers; they turn the cache off.
pch=()
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    if ! command -v ccache >/dev/null || [[ -n "${CCACHE_DISABLE:-}" ]] ||
        [[ "$(ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { print $2 }')" == 0 ]]; then
        pch=(-DORLAN_PCH=ON)
    fi
fi
stage configure cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORLAN_SANITIZE=ON "${pch[@]}"
# Compiles at once by cores and memory (scripts/jobs.sh), counted when the build starts.
build_jobs="$(orlan_build_jobs)"
stage build cmake --build "$build" --parallel "$build_jobs"
# The fuzz targets: one clang tree (fuzz/, the shared sources built once), each target
# a fixed, seeded number of inputs; a crash fails the run.
stage fuzz "$root/scripts/fuzz.sh" --quick
stage tests run_tests
summary
