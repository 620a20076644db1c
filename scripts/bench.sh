#!/usr/bin/env bash
# Builds the Release tree and runs every benchmark program (*_bench); each
# prints our figure beside its reference. Benchmarks never run with the tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/jobs.sh"
# Benchmarks measure against the test peers and reference libraries.
"$root/scripts/install-deps.sh" --bench
build="$root/build"
cmake -S "$root" -B "$build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLAN_TESTS=ON
cmake --build "$build/bench" --parallel "$(orlan_build_jobs)"
find "$build/bench" -type f -name '*_bench' -perm -u+x | sort | while read -r bench; do
    echo "== $(basename "$bench")"
    "$bench"
done

# Wall times swing on a loaded machine; instruction counts do not. The instructions callgrind counts inside the
# functions of the pattern, in one run of the program with its arguments.
instructions() {
    local pattern=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no "--toggle-collect=$pattern" \
        "$@" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
# The loader benchmark's two sides, each counted alone.
loader="$(find "$build/bench" -type f -name repo_load_bench -perm -u+x | head -n 1)"
if [[ -n "$loader" ]]; then
    ours="$(instructions '*loadOnce*' "$loader" --once)"
    raw="$(instructions '*parseOnce*' "$loader" --once)"
    echo "== repo_load_bench, instructions (callgrind)"
    awk -v ours="$ours" -v raw="$raw" 'BEGIN {
        printf "RepoLoader::load       %14d\nXerces-C SAX2, no-op   %14d\nratio                  %14.3f\n", ours, raw, ours / raw }'
fi

# The target report's two sides over 200 frames, each counted alone.
targets="$(find "$build/bench" -type f -name analytics_targets_bench -perm -u+x | head -n 1)"
if [[ -n "$targets" ]]; then
    ours="$(instructions '*::ours(*' "$targets" 200)"
    byHand="$(instructions '*::reference(*' "$targets" 200)"
    echo "== analytics_targets_bench, instructions per frame (callgrind)"
    awk -v ours="$ours" -v hand="$byHand" 'BEGIN {
        printf "TargetsList  %12d\nby hand      %12d\nratio        %12.3f\n", ours / 200, hand / 200, ours / hand }'
fi

# The assignment solver beside dlib on the tracker's 20 x 20 matrices, each side counted alone.
assignment="$(find "$build/bench" -type f -name assignment_bench -perm -u+x | head -n 1)"
if [[ -n "$assignment" ]]; then
    ours="$(instructions '*AssignmentSolver::Solve*' "$assignment" 20x20)"
    dlib="$(instructions '*max_cost_assignment*' "$assignment" 20x20)"
    solves="$("$assignment" 20x20 | sed -n 's/.*: \([0-9]*\) solves.*/\1/p')"
    echo "== assignment_bench 20x20, instructions per solve (callgrind)"
    awk -v ours="$ours" -v dlib="$dlib" -v n="$solves" 'BEGIN {
        printf "AssignmentSolver  %10d\ndlib              %10d\nratio             %10.3f\n", ours / n, dlib / n, ours / dlib }'
fi

# The SOAP benchmark's new binding per call, reused binding and libcurl, each mode alone and each counted on the
# calling thread only (inside timedCalls): the fake device answers from threads of its own in the same process and
# stays out of every figure. One call's instructions are the difference of two call counts. Of the reused binding's
# call, the part in gSOAP's generated reader of the answer's records (soap_get__trt__GetProfilesResponse); of
# libcurl's, libxml2's parse (xmlReadMemory). Run in a network namespace of its own, since valgrind does not follow
# the program into the unshare it would start itself.
soap="$(find "$build/bench" -type f -name soap_bench -perm -u+x | head -n 1)"
if [[ -n "$soap" ]]; then
    soapInstructions() {
        unshare --net --map-root-user valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no \
            "--toggle-collect=$3" "$soap" 1 "$1" "$2" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
    }
    soapPerCall() {
        echo $((($(soapInstructions "$1" 60 "$2") - $(soapInstructions "$1" 20 "$2")) / 40))
    }
    declare -A perCall
    for mode in a b c; do
        perCall[$mode]="$(soapPerCall "$mode" '*timedCalls*')"
    done
    reader="$(soapPerCall b '*soap_get__trt__GetProfilesResponse*')"
    parse="$(soapPerCall c '*xmlReadMemory*')"
    echo "== soap_bench, instructions per call on the calling thread (callgrind)"
    awk -v a="${perCall[a]}" -v b="${perCall[b]}" -v c="${perCall[c]}" -v r="$reader" -v p="$parse" 'BEGIN {
        printf "(a) new binding per call  %12d\n(b) one binding           %12d\n(c) libcurl + libxml2      %12d\n", a, b, c
        printf "(b) generated reader      %12d (%.0f%% of the call)\n", r, 100 * r / b
        printf "(c) libxml2 parse         %12d (%.0f%% of the call)\n", p, 100 * p / c
        printf "(b)/(a) %.3f  (b)/(c) %.3f (goal <= 1.2: %s)  (a)/(c) %.3f (goal <= 1.5: %s)\n", b / a, b / c,
            b / c <= 1.2 ? "met" : "missed", a / c, a / c <= 1.5 ? "met" : "missed" }'
fi
