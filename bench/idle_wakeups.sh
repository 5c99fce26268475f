#!/bin/sh
# Wake-ups per second of the running program while idle: the voluntary and involuntary context
# switches of all its threads, from /proc/<pid>/task/*/status, over a quiet stretch (10 s by
# default) with the cursor blinking. Runs the program in a private tmux server at 80x24.
# Usage: bench/idle_wakeups.sh path/to/searchbox [seconds]
set -eu
binary=${1:?usage: idle_wakeups.sh path/to/searchbox [seconds]}
seconds=${2:-10}
socket=/tmp/searchbox-idle-$$.sock
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -f "$socket"' EXIT

tmux -S "$socket" -f /dev/null new-session -d -s idle -x 80 -y 24 "$binary"
pid=$(tmux -S "$socket" list-panes -t idle -F '#{pane_pid}')
sleep 2  # let the start-up settle

switches() {
    total=0
    for status in /proc/"$pid"/task/*/status; do
        n=$(awk '/^(non)?voluntary_ctxt_switches/ { s += $2 } END { print s }' "$status")
        total=$((total + n))
    done
    echo "$total"
}
threads() { ls /proc/"$pid"/task | wc -l; }

before=$(switches)
threads_before=$(threads)
sleep "$seconds"
after=$(switches)
threads_after=$(threads)
tmux -S "$socket" send-keys -t idle q

echo "threads: $threads_before at the start, $threads_after at the end"
echo "context switches over $seconds s: $((after - before))"
awk -v d=$((after - before)) -v s="$seconds" 'BEGIN { printf "wake-ups per second: %.2f\n", d / s }'
