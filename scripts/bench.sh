#!/usr/bin/env bash
# Builds the Release tree and runs every benchmark program (*_bench); each
# prints our figure beside its reference. Benchmarks never run with the tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Benchmarks measure against the test peers and reference libraries.
"$root/scripts/install-deps.sh" --bench
build="$root/build"
cmake -S "$root" -B "$build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLAN_TESTS=ON
cmake --build "$build/bench" --parallel "$(nproc)"
find "$build/bench" -type f -name '*_bench' -perm -u+x | sort | while read -r bench; do
    echo "== $(basename "$bench")"
    "$bench"
done
