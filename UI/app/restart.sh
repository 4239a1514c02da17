#!/bin/bash
# Starts the program again once the process that asked for it has ended.
#   restart.sh <pid> <program>
# The program is run directly (no shell evaluates the path) and is told the
# old process id too, so it waits as well before taking the instance lock.
set -u
pid="${1:-}"
program="${2:-}"
if [[ ! "$pid" =~ ^[0-9]+$ ]]; then
    echo "restart.sh: not a process id: $pid" >&2
    exit 2
fi
if [[ ! -x "$program" ]]; then
    echo "restart.sh: not a program: $program" >&2
    exit 2
fi
# Alive: it exists and has not exited yet (a zombie only waits for its parent).
alive() {
    kill -0 "$pid" 2>/dev/null || return 1
    local stat
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ "${stat:0:1}" != Z ]]
}
# At most a minute; a process that outlives it keeps its lock and the new
# instance hands its request over instead.
for ((i = 0; i < 600; i++)); do
    alive || break
    sleep 0.1
done
exec "$program" --relaunch-after-pid "$pid"
