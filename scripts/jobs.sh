# shellcheck shell=bash
# Sourced by the build scripts: orlan_build_jobs prints how many compiles to
# start at once. One a core this process may run on, but no more than the
# memory it may still use gives 2 GB each: a unity batch peaks at 2.2 GB, and
# one compile a core on a machine of 1.5 GB a core lost compiles to the
# out-of-memory killer. The memory is the smaller of the machine's available
# memory and what the memory cgroups above this process (v1 or v2) leave, page
# cache counted as free. ORLAN_PROC and ORLAN_CGROUP_ROOT stand in for /proc and
# /sys/fs/cgroup in its test.
orlan_build_jobs() {
    local cores available total line controllers path base limit usage cache left
    local proc="${ORLAN_PROC:-/proc}" root="${ORLAN_CGROUP_ROOT:-/sys/fs/cgroup}"
    cores="$(nproc)"
    available="$(awk '$1 == "MemAvailable:" { printf "%.0f", $2 * 1024 }' "$proc/meminfo")"
    total="$(awk '$1 == "MemTotal:" { printf "%.0f", $2 * 1024 }' "$proc/meminfo")"
    while IFS= read -r line; do
        controllers="${line#*:}"
        path="${controllers#*:}"
        controllers="${controllers%%:*}"
        if [[ -z "$controllers" ]]; then
            base=$root
            [[ -f $base/cgroup.controllers ]] || base=$root/unified
        elif [[ ",$controllers," == *,memory,* ]]; then
            base=$root/memory
        else
            continue
        fi
        while :; do
            limit="$(cat "$base$path/memory.max" "$base$path/memory.limit_in_bytes" 2>/dev/null | head -n 1)"
            # A group without a limit reads "max" (v2) or a number near 2^63 (v1), which the sum below would
            # overflow: only a limit below the machine's memory counts.
            if [[ "$limit" =~ ^[0-9]+$ ]] && ((limit < total)); then
                usage="$(cat "$base$path/memory.current" "$base$path/memory.usage_in_bytes" 2>/dev/null | head -n 1)"
                cache="$(awk '$1 ~ /^(total_)?(in)?active_file$/ { n += $2 } END { printf "%.0f", n }' \
                    "$base$path/memory.stat" 2>/dev/null)"
                left=$((limit - ${usage:-0} + ${cache:-0}))
                ((left < available)) && available=$left
            fi
            [[ "$path" == / || -z "$path" ]] && break
            path="$(dirname "$path")"
        done
    done < "$proc/self/cgroup"
    local jobs=$((available / 2000000000))
    ((jobs > cores)) && jobs=$cores
    ((jobs < 1)) && jobs=1
    echo "$jobs"
}
