#!/usr/bin/env bash
# The example of docs/LIBRARY.md as a reader would use it: its C++ block and its CMakeLists.txt
# block, each the first fenced block after its marker line, built against the installed prefix
# alone with warnings as errors, then run in a tmux pane of 80x24 on a server of its own. The
# screen must show the window's size and a key pressed, and q must end the run with status 0 and
# give the shell's screen back.
# Usage: docs_example.sh <LIBRARY.md> <prefix> <C++ compiler>; status 77 (skipped) without tmux.
set -euo pipefail
source "$(dirname "$0")/client_build.sh"
doc=$1
prefix=$(realpath "$2")
cxx=$3

work=$(mktemp -d /tmp/searchbox-docs-example.XXXXXX)
socket=$work/tmux.sock
# A server of our own, whatever tmux the test itself runs in.
tmx() { env -u TMUX tmux -S "$socket" "$@"; }
cleanup() {
    tmx kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "docs example: $*" >&2
    exit 1
}

# The fenced block that follows the line <!-- example: NAME --> (the next ``` line opens it).
extract() {
    awk -v marker="<!-- example: $1 -->" '
        $0 == marker { found = 1; next }
        found == 1 && /^```/ { found = 2; next }
        found == 2 && /^```/ { exit }
        found == 2 { print }
    ' "$doc"
}

mkdir "$work/project"
extract docs >"$work/project/main.cpp"
extract docs-cmake >"$work/project/CMakeLists.txt"
[[ -s "$work/project/main.cpp" ]] || fail "no C++ block after <!-- example: docs --> in $doc"
[[ -s "$work/project/CMakeLists.txt" ]] ||
    fail "no CMake block after <!-- example: docs-cmake --> in $doc"
grep -q '^add_executable(window_keys ' "$work/project/CMakeLists.txt" ||
    fail "the CMake block does not make the program window_keys"

# The reader's build sees the installed prefix and nothing of this source tree.
build_client "$work/project" "$work/build" "$cxx" "$prefix" || fail "the example does not build"
program=$work/build/window_keys

# Without tmux the build is all that can be checked.
if ! command -v tmux >/dev/null; then
    echo "tmux is not installed: the example was built, not run"
    exit 77
fi

pane() { tmx capture-pane -p -t docs; }

# Waits until the pane shows every line given, each as a whole row; fails with the pane's rows
# once the deadline has passed.
wait_for_rows() {
    local deadline=$((SECONDS + 20)) row screen
    while :; do
        screen=$(pane 2>/dev/null || true)
        local missing=0
        for row in "$@"; do
            grep -qxF -- "$row" <<<"$screen" || { missing=1; break; }
        done
        ((missing)) || return 0
        ((SECONDS < deadline)) || {
            printf '%s\n' "$screen" >&2
            fail "the pane never showed: $*"
        }
        sleep 0.05
    done
}

# The shell's line stays on the main screen while the program draws on the alternate one; cat
# keeps the pane open after the program, reading the pane's terminal, so its status can be read.
tmx -f /dev/null new-session -d -s docs -x 80 -y 24 \
    "echo before-the-run; '$program'; echo \"status \$?\"; exec cat"

wait_for_rows "window 80x24" "last key: none" "press q to quit"
tmx send-keys -t docs Left
wait_for_rows "last key: left"
tmx send-keys -t docs x
wait_for_rows "last key: x"
tmx send-keys -t docs q
wait_for_rows "before-the-run" "status 0"
if pane | grep -q "press q to quit"; then
    pane >&2
    fail "the program's screen stayed after q"
fi
