#!/usr/bin/env bash
# One example built as a project of its own against the installed package alone, with warnings
# as errors, then run in a private tmux server (a pseudo-terminal at 80x24) with keys sent, and
# checked by what the screen shows, what the example printed and how it ended.
# Usage: examples_test.sh <prompt|keys> <c++ compiler> <source dir> <installed prefix>
set -euo pipefail
source "$(dirname "$0")/client_build.sh"
example=$1
compiler=$2
source_dir=$3
prefix=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/searchbox-example.XXXXXX")
socket=$work/tmux.sock
cleanup() {
    tmux -S "$socket" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -S "$socket" ]]; then
        echo "--- the screen:" >&2
        tmux -S "$socket" capture-pane -p -t example >&2 2>/dev/null || true
    fi
    exit 1
}

# --- The build: the compiler's own flags and the warnings, nothing from the calling build.
build=$work/build
build_client "$source_dir/examples/$example" "$build" "$compiler" "$prefix" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF ||
    fail "building $example with $compiler"
# The package found is the one installed, and nothing reaches into the source tree.
found=$(sed -n 's/^searchbox_DIR:PATH=//p' "$build/CMakeCache.txt")
[[ "$found" == "$prefix/lib/cmake/searchbox" ]] || fail "searchbox found in '$found'"
if grep -q -e "$source_dir/include" -e "$source_dir/src" "$build/compile_commands.json"; then
    fail "the build reads the source tree: $(cat "$build/compile_commands.json")"
fi
binary=$build/$example

# --- The terminal: a tmux server of our own with a fixed environment and size. The pane runs a
# script under a time limit, so that a test killed half way leaves no server behind for long.
cat >"$work/tmux.conf" <<'EOF'
set -g default-terminal tmux-256color
set -g status off
EOF
start_pane() {  # <script>
    printf '%s\n' "$1" >"$work/pane.sh"
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work" LANG=C.UTF-8 \
        tmux -u -S "$socket" -f "$work/tmux.conf" new-session -d -s example -x 80 -y 24 \
        "cd '$work' && exec timeout 600 bash --norc --noprofile pane.sh"
}
keys() { tmux -S "$socket" send-keys -t example "$@"; }
screen() { tmux -S "$socket" capture-pane -p -t example "$@"; }
# Waits, for at most 60 seconds, until the screen's rows match the extended regular expression.
wait_for_screen() {  # <regex> <what>
    local deadline=$((SECONDS + 60))
    until screen | grep -q -E -- "$1"; do
        ((SECONDS < deadline)) || fail "waiting for $2"
        sleep 0.05
    done
}
wait_for_file() {  # <file>
    local deadline=$((SECONDS + 60))
    until [[ -e "$work/$1" ]]; do
        ((SECONDS < deadline)) || fail "waiting for $1"
        sleep 0.05
    done
}
# Row n (from 1) of the screen, as capture-pane gives it: trailing spaces dropped.
row() { screen | sed -n "$1p"; }

# Runs the example started as a shell would: SIGPIPE and SIGXFSZ at their defaults, whatever
# this script's caller left them at.
run="env --default-signal=PIPE,XFSZ '$binary'"

case "$example" in
prompt)
    # Three answers in one shell: accepted, Esc, Ctrl+C. Each run's standard output is a pipe,
    # as under answer=$(prompt); the terminal's attributes are noted before and after each run.
    start_pane "
echo 'before the prompts'
for round in 1 2 3; do
    stty -g >before\$round
    $run 'Name?' | cat >out\$round
    status=\${PIPESTATUS[0]}
    stty -g >after\$round
    echo \$status >status\$round.part && mv status\$round.part status\$round
done
echo 'after the prompts'
sleep 600"

    wait_for_screen '^Name\?$' "the question and the empty field"
    keys -l 'hello wörld'
    wait_for_screen '^Name\? hello wörld$' "the typed text in the field"
    # The cursor cell, reverse video at the end of the value: the colour level came through.
    screen -e | grep -q -F $'Name? hello wörld\e[7m \e[0m' ||
        fail "no cursor cell after the text: $(screen -e | head -1 | od -c)"
    # Alt+b moves back over "wörld", Ctrl+w deletes the word before the cursor.
    keys M-b C-w
    wait_for_screen '^Name\? wörld$' "the word deleted"
    keys Enter
    wait_for_file status1
    [[ $(cat "$work/status1") == 0 ]] ||
        fail "accepted: status $(cat "$work/status1")"
    cmp -s "$work/out1" <(printf 'wörld\n') ||
        fail "accepted: standard output held $(od -c "$work/out1")"
    cmp -s "$work/before1" "$work/after1" ||
        fail "accepted: terminal attributes $(cat "$work/before1") became $(cat "$work/after1")"

    for round in 2 3; do
        wait_for_screen '^Name\?$' "the question again (round $round)"
        keys -l 'never seen'
        wait_for_screen '^Name\? never seen$' "the text of round $round"
        if ((round == 2)); then keys Escape; else keys C-c; fi
        wait_for_file "status$round"
        [[ $(cat "$work/status$round") == 1 ]] ||
            fail "round $round: status $(cat "$work/status$round")"
        [[ ! -s "$work/out$round" ]] || fail "round $round printed $(od -c "$work/out$round")"
        cmp -s "$work/before$round" "$work/after$round" || fail "round $round: terminal attributes"
    done

    # The shell's own screen is back as it was, the prompts' rows gone with the alternate screen.
    wait_for_screen '^after the prompts$' "the shell's screen after the prompts"
    [[ "$(screen | sed '/^$/d')" == $'before the prompts\nafter the prompts' ]] ||
        fail "the shell's screen after the prompts"
    ;;
keys)
    start_pane "
echo 'before keys'
stty -g >before
$run
status=\$?
stty -g >after
echo \$status >status.part && mv status.part status
echo 'after keys'
sleep 600"

    wait_for_screen '^window 80x24, ctrl\+c ends$' "the heading with the window size"
    [[ "$(row 3)" == "1  window 80x24" ]] || fail "the first message"
    keys Up M-b C-a
    tmux -S "$socket" set-buffer -b example 'pasted wörds'
    # -p: as a terminal pastes, inside the bracketed paste markers that the runner asked for.
    tmux -S "$socket" paste-buffer -p -d -b example -t example
    wait_for_screen '^5  paste \[pasted wörds\]$' "the paste"
    [[ "$(screen | sed -n 3,7p)" == $'1  window 80x24\n2  key up\n3  key alt+b\n4  key ctrl+a\n5  paste [pasted wörds]' ]] ||
        fail "the messages in the order sent"
    # A new size reaches the model (and its heading) as a message of its own.
    tmux -S "$socket" resize-window -t example -x 70 -y 20
    wait_for_screen '^window 70x20, ctrl\+c ends$' "the heading with the new size"
    wait_for_screen '^6  window 70x20$' "the new size among the messages"
    # More messages than rows: the latest 18 stay, below the heading and its gap.
    keys C-b C-b C-b C-b C-b C-b C-b C-b C-b C-b C-b C-b C-b C-b
    wait_for_screen '^20  key ctrl\+b$' "the twentieth message"
    [[ "$(row 3)" == "3  key alt+b" && "$(row 20)" == "20  key ctrl+b" ]] ||
        fail "the latest 18 messages on rows 3 to 20"
    keys C-c
    wait_for_file status
    [[ $(cat "$work/status") == 0 ]] || fail "status $(cat "$work/status") after ctrl+c"
    cmp -s "$work/before" "$work/after" || fail "terminal attributes changed"
    wait_for_screen '^after keys$' "the shell's screen after the run"
    [[ "$(screen | sed '/^$/d')" == $'before keys\nafter keys' ]] ||
        fail "the shell's screen after the run"
    ;;
*)
    fail "no such example: $example"
    ;;
esac
echo "$example built with $compiler and run: as expected"
