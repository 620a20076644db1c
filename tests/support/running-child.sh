# shellcheck shell=bash
# Sourced, not run. running_child PID: whether PID is still a running child of this shell. Bash reaps a background
# job as it ends, and the kernel may hand its number to another process soon after (pid_max can be as low as
# 32768), so a plain kill -0 or kill by number can reach a stranger: another test's X server, say.
running_child() {
    local stat state parent
    stat=$(cat "/proc/$1/stat" 2> /dev/null) || return 1
    stat=${stat##*) }
    read -r state parent _ <<< "$stat"
    [[ "$parent" == "$$" && "$state" != Z ]]
}
