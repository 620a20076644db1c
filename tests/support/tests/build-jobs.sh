#!/usr/bin/env bash
# orlan_build_jobs (scripts/jobs.sh) over made-up /proc and cgroup trees: one compile per 2 GB of what is left,
# never more than the cores, never less than one; a group without a limit does not count.
set -euo pipefail
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../../../scripts/jobs.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
fail=0
GB=1000000000

# row <name> <expected before the core cap> <MemAvailable in GB> <cgroup line> [<file>=<value>...]
row() {
    local name=$1 expected=$2 availableGb=$3 group=$4
    shift 4
    rm -rf "$work/proc" "$work/cg"
    mkdir -p "$work/proc/self" "$work/cg"
    printf 'MemTotal: %d kB\nMemAvailable: %d kB\n' $((24 * GB / 1024)) $((availableGb * GB / 1024)) > "$work/proc/meminfo"
    echo "$group" > "$work/proc/self/cgroup"
    local entry
    for entry in "$@"; do
        mkdir -p "$(dirname "$work/cg/${entry%%=*}")"
        printf '%s\n' "${entry#*=}" > "$work/cg/${entry%%=*}"
    done
    ((expected > cores)) && expected=$cores
    local got
    got=$(ORLAN_PROC="$work/proc" ORLAN_CGROUP_ROOT="$work/cg" orlan_build_jobs)
    if [[ "$got" != "$expected" ]]; then
        echo "FAIL $name: $got compiles, expected $expected"
        fail=1
    else
        echo "ok   $name: $got"
    fi
}

row "no group" 6 12 "0::/"
row "v1 group without a limit, cache above usage" 6 12 "4:memory:/a" \
    "memory/a/memory.limit_in_bytes=9223372036854771712" "memory/a/memory.usage_in_bytes=$((5 * GB))" \
    "memory/a/memory.stat=total_inactive_file $((6 * GB))"
row "v1 limit of 4 GB, 1 GB used" 1 12 "4:memory:/a" \
    "memory/a/memory.limit_in_bytes=$((4 * GB))" "memory/a/memory.usage_in_bytes=$((1 * GB))" "memory/a/memory.stat="
row "v1 limit of a parent group" 2 12 "4:memory:/a/b" \
    "memory/a/b/memory.limit_in_bytes=9223372036854771712" "memory/a/b/memory.usage_in_bytes=0" \
    "memory/a/memory.limit_in_bytes=$((5 * GB))" "memory/a/memory.usage_in_bytes=$((1 * GB))"
row "v2 max" 6 12 "0::/a" "cgroup.controllers=memory" "a/memory.max=max" "a/memory.current=$((5 * GB))"
row "v2 limit of 9 GB, page cache counted free" 3 12 "0::/a" "cgroup.controllers=memory" \
    "a/memory.max=$((9 * GB))" "a/memory.current=$((7 * GB))" "a/memory.stat=active_file $((4 * GB))"
row "almost nothing left" 1 1 "0::/"
exit $fail
