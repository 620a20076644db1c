# shellcheck shell=bash
# Sourced by the build scripts: orlan_build_jobs prints how many compiles to
# start at once. One a core this process may run on, but no more than the
# memory it may still use gives 2 GB each: a unity batch peaks at 2.2 GB, and
# one compile a core on a machine of 1.5 GB a core lost compiles to the
# out-of-memory killer. The memory is the smaller of the machine's available
# memory and what the memory cgroups above this process (v1 or v2) leave, page
# cache counted as free.
orlan_build_jobs() {
    local cores available line controllers path base limit usage cache left
    cores="$(nproc)"
    available="$(awk '$1 == "MemAvailable:" { printf "%.0f", $2 * 1024 }' /proc/meminfo)"
    while IFS= read -r line; do
        controllers="${line#*:}"
        path="${controllers#*:}"
        controllers="${controllers%%:*}"
        if [[ -z "$controllers" ]]; then
            base=/sys/fs/cgroup
            [[ -f $base/cgroup.controllers ]] || base=/sys/fs/cgroup/unified
        elif [[ ",$controllers," == *,memory,* ]]; then
            base=/sys/fs/cgroup/memory
        else
            continue
        fi
        while :; do
            limit="$(cat "$base$path/memory.max" "$base$path/memory.limit_in_bytes" 2>/dev/null | head -n 1)"
            if [[ "$limit" =~ ^[0-9]+$ ]]; then
                usage="$(cat "$base$path/memory.current" "$base$path/memory.usage_in_bytes" 2>/dev/null | head -n 1)"
                cache="$(awk '$1 ~ /^(total_)?(in)?active_file$/ { n += $2 } END { printf "%.0f", n }' \
                    "$base$path/memory.stat" 2>/dev/null)"
                left=$((limit - ${usage:-0} + ${cache:-0}))
                ((left < available)) && available=$left
            fi
            [[ "$path" == / || -z "$path" ]] && break
            path="$(dirname "$path")"
        done
    done < /proc/self/cgroup
    local jobs=$((available / 2000000000))
    ((jobs > cores)) && jobs=$cores
    ((jobs < 1)) && jobs=1
    echo "$jobs"
}
