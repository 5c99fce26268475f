#!/bin/sh
# Wake-ups and CPU time per second of the running program while idle with the cursor blinking,
# over a quiet stretch (10 s by default). Runs the program in a private tmux server at 80x24.
#
# Wake-ups are the voluntary and involuntary context switches of every thread, from
# /proc/<pid>/task/<tid>/status; CPU time is each thread's time on a CPU from
# /proc/<pid>/task/<tid>/schedstat (nanoseconds). Per-thread counters vanish with their thread,
# so the tasks are sampled every 0.25 s: a thread that ends during the stretch is counted up to
# its last sample, one that starts counts from zero, and every thread that came or went is
# reported (then the figures are a lower bound). The process's utime+stime from /proc/<pid>/stat,
# which keeps the time of ended threads but only counts in clock ticks, is printed beside them.
# Usage: bench/idle_wakeups.sh path/to/searchbox [seconds]
set -eu
binary=${1:?usage: idle_wakeups.sh path/to/searchbox [seconds]}
seconds=${2:-10}
socket=/tmp/searchbox-idle-$$.sock
samples=/tmp/searchbox-idle-$$.samples
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -f "$socket" "$samples"' EXIT

tmux -S "$socket" -f /dev/null new-session -d -s idle -x 80 -y 24 "$binary"
pid=$(tmux -S "$socket" list-panes -t idle -F '#{pane_pid}')
sleep 2 # let the start-up settle

# One line per live task: sample number, tid, context switches, nanoseconds on a CPU. One awk
# reads every file, so the sampling itself stays light beside the program.
snapshot() {
    awk -v n="$1" '
        FNR == 1 { split(FILENAME, part, "/"); tid = part[5] }
        FILENAME ~ /status$/ && /^(non)?voluntary_ctxt_switches/ { sw[tid] += $2 }
        FILENAME ~ /schedstat$/ { cpu[tid] = $1 }
        END { for (t in cpu) if (t in sw) print n, t, sw[t], cpu[t] }
    ' /proc/"$pid"/task/*/status /proc/"$pid"/task/*/schedstat 2>/dev/null || true
}
# utime + stime of the whole process, ended threads included, in clock ticks.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' /proc/"$pid"/stat; }

: >"$samples"
ticks_before=$(ticks)
snapshot 0 >>"$samples"
steps=$((seconds * 4))
i=1
while [ "$i" -le "$steps" ]; do
    sleep 0.25
    snapshot "$i" >>"$samples"
    i=$((i + 1))
done
ticks_after=$(ticks)
tmux -S "$socket" send-keys -t idle q

hz=$(getconf CLK_TCK)
awk -v s="$seconds" -v last="$steps" -v dticks=$((ticks_after - ticks_before)) -v hz="$hz" '
    {
        if (!($2 in seen)) {
            seen[$2] = 1
            # A thread present at the first sample counts from there; a later one from zero.
            baseSw[$2] = $1 == 0 ? $3 : 0
            baseCpu[$2] = $1 == 0 ? $4 : 0
            if ($1 > 0) born++
        }
        lastSw[$2] = $3; lastCpu[$2] = $4; lastSample[$2] = $1
        if ($1 == 0) atStart++
        if ($1 == last) atEnd++
    }
    END {
        for (t in seen) {
            sw += lastSw[t] - baseSw[t]
            cpu += lastCpu[t] - baseCpu[t]
            if (lastSample[t] < last) ended++
        }
        printf "threads: %d at the start, %d at the end, %d started and %d ended meanwhile\n",
            atStart, atEnd, born + 0, ended + 0
        if (born + ended > 0) print "threads came and went: the figures below are a lower bound"
        printf "context switches over %d s: %d\n", s, sw
        printf "wake-ups per second: %.2f\n", sw / s
        printf "CPU per second: %.3f ms (process utime+stime: %.1f ms per second)\n",
            cpu / s / 1e6, dticks * 1000 / hz / s
    }' "$samples"
