#!/usr/bin/env bash
# Every C++ block of docs/LIBRARY.md as a reader would take it: each block (a fence opened with
# cpp, c++, cxx or cc) is a whole file, compiled on its own against the installed prefix alone with
# warnings as errors; a block with a main is linked with the parts and run in a tmux pane of 80x24
# on a server of its own, where it must draw something, end on Ctrl+C with status 0 and give the
# shell's screen back. Shell and CMake blocks are not C++ and are left alone: a block opts out of
# the check only by not being C++.
# Usage: docs_blocks_test.sh <LIBRARY.md> <C++ compiler> <prefix> <work dir>; status 77 (skipped)
# without the compiler or tmux.
set -euo pipefail
doc=$1
cxx=$2
prefix=$(realpath "$3")
work=$4
command -v "$cxx" >/dev/null || { echo "no compiler $cxx: skipped" >&2; exit 77; }
rm -rf "$work"
mkdir -p "$work"
# A tmux server of our own for each program, whatever tmux the test itself runs in.
socket=
tmx() { env -u TMUX tmux -S "$socket" "$@"; }
cleanup() {
    local server
    for server in "$work"/tmux-*.sock; do
        [[ -S $server ]] && env -u TMUX tmux -S "$server" kill-server 2>/dev/null
    done
    return 0
}
trap cleanup EXIT

fail() {
    echo "docs blocks ($cxx): $*" >&2
    exit 1
}

# Each C++ block into block-<line of its fence>.cpp.
awk -v dir="$work" '
    !inside && match($0, /^```[[:space:]]*(cpp|c\+\+|cxx|cc|C\+\+|CPP)[[:space:]]*$/) {
        inside = 1; file = sprintf("%s/block-%d.cpp", dir, NR); printf "" > file; next
    }
    inside && /^```/ { inside = 0; close(file); next }
    inside { print > file }
' "$doc"
shopt -s nullglob
blocks=("$work"/block-*.cpp)
((${#blocks[@]} > 0)) || fail "no C++ block in $doc"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# Linking every part: a block names what it uses, the link needs only to find it.
read -r -a libs <<<"$(pkg-config --libs searchbox-runtime searchbox-clipboard searchbox-style)"
readonly kFlags=(-std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$prefix/include")

programs=()
for block in "${blocks[@]}"; do
    line=${block##*/block-}
    line=${line%.cpp}
    if grep -qE '^int main\(' "$block"; then
        "$cxx" "${kFlags[@]}" "$block" -o "${block%.cpp}" "${libs[@]}" >"$block.log" 2>&1 ||
            { cat "$block.log" >&2; fail "the block at line $line of $doc does not build"; }
        programs+=("${block%.cpp}")
    else
        "$cxx" "${kFlags[@]}" -c "$block" -o "${block%.cpp}.o" >"$block.log" 2>&1 ||
            { cat "$block.log" >&2; fail "the block at line $line of $doc does not compile"; }
    fi
done
echo "${#blocks[@]} C++ blocks compiled, ${#programs[@]} of them programs"

if ((${#programs[@]} > 0)) && ! command -v tmux >/dev/null; then
    echo "tmux is not installed: the programs were built, not run"
    exit 77
fi

pane() { tmx capture-pane -p -t docs; }
# Waits until the pane's rows match the extended regular expression; fails with the pane's rows
# once the deadline has passed.
wait_for() {
    local pattern=$1 what=$2 deadline=$((SECONDS + 20))
    until pane 2>/dev/null | grep -qE -- "$pattern"; do
        ((SECONDS < deadline)) || { pane >&2 || true; fail "$what"; }
        sleep 0.05
    done
}

for program in "${programs[@]}"; do
    line=${program##*/block-}
    socket=$work/tmux-$line.sock
    # SIGPIPE and SIGXFSZ at their defaults, as a shell starts a program.
    tmx -f /dev/null new-session -d -s docs -x 80 -y 24 \
        "echo before-the-run; env --default-signal=PIPE,XFSZ '$program'; echo \"status \$?\"; exec cat"
    # The program draws: some row other than the shell's shows.
    deadline=$((SECONDS + 20))
    until pane | grep -qvE '^(before-the-run)?$'; do
        ((SECONDS < deadline)) || { pane >&2; fail "the program of line $line drew nothing"; }
        sleep 0.05
    done
    pane | grep -qE '^status [0-9]+$' || tmx send-keys -t docs C-c
    wait_for '^status [0-9]+$' "the program of line $line did not end on Ctrl+C"
    pane | grep -qx 'status 0' || { pane >&2; fail "the program of line $line ended with an error"; }
    pane | grep -qx 'before-the-run' || { pane >&2; fail "the program of line $line kept its screen"; }
done
echo "${#programs[@]} programs ran, ended on Ctrl+C and gave the screen back"
