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

# Wall times swing on a loaded machine; instruction counts do not. The loader
# benchmark's two sides, each counted alone under callgrind.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no "--toggle-collect=*$2*" \
        "$1" --once 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
loader="$(find "$build/bench" -type f -name repo_load_bench -perm -u+x | head -n 1)"
if [[ -n "$loader" ]]; then
    ours="$(instructions "$loader" loadOnce)"
    raw="$(instructions "$loader" parseOnce)"
    echo "== repo_load_bench, instructions (callgrind)"
    awk -v ours="$ours" -v raw="$raw" 'BEGIN {
        printf "RepoLoader::load       %14d\nXerces-C SAX2, no-op   %14d\nratio                  %14.3f\n", ours, raw, ours / raw }'
fi
