#!/usr/bin/env bash
# One example built as a project of its own against the installed package alone, with warnings
# as errors, then run in a private tmux server (a pseudo-terminal at 80x24) with keys sent, and
# checked by what the screen shows, what the example printed and how it ended.
# Usage: examples_test.sh <prompt|keys|pick> <c++ compiler> <source dir> <installed prefix>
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
    # Arguments it does not take end it before it touches the terminal: status 2 and the usage.
    usage_error() {  # <argument>...
        local status=0
        env --default-signal=PIPE,XFSZ "$binary" "$@" </dev/null >"$work/usage.out" \
            2>"$work/usage.err" || status=$?
        if [[ $status != 2 || -s "$work/usage.out" ]] ||
            ! grep -q '^usage: prompt \[--password\] \[QUESTION \[DEFAULT\]\]$' "$work/usage.err"; then
            fail "prompt $*: status $status, $(cat "$work/usage.err")"
        fi
    }
    usage_error --bogus
    usage_error one two three
    usage_error -x 'Name?'
    start_pane "
echo 'before the prompts'
ask() {  # <round> <argument>...
    round=\$1
    shift
    stty -g >before\$round
    $run \"\$@\" | cat >out\$round
    status=\${PIPESTATUS[0]}
    stty -g >after\$round
    echo \$status >status\$round.part && mv status\$round.part status\$round
}
for round in 1 2 3; do ask \$round 'Name?'; done
ask 4 'Name?' 'Ada'
ask 5 --password 'Pass?'
echo 'after the prompts'
sleep 600"

    wait_for_screen '^Name\?$' "the question and the empty field"
    # Inline: the field on the row below the shell's line, which stays.
    [[ "$(row 1)" == 'before the prompts' && "$(row 2)" == 'Name?' ]] ||
        fail "the field below the shell's line"
    keys -l 'hello wörld'
    wait_for_screen '^Name\? hello wörld$' "the typed text in the field"
    # The cursor cell, reverse video at the end of the value: the colour level came through.
    screen -e | grep -q -F $'Name? hello wörld\e[7m \e[0m' ||
        fail "no cursor cell after the text: $(screen -e | sed -n 2p | od -c)"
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
        # The last run's row was cleared and given back: this one draws on the same row.
        [[ "$(row 2)" == 'Name?' ]] || fail "round $round: the field on the shell's next row"
        keys -l 'never seen'
        wait_for_screen '^Name\? never seen$' "the text of round $round"
        if ((round == 2)); then keys Escape; else keys C-c; fi
        wait_for_file "status$round"
        [[ $(cat "$work/status$round") == 1 ]] ||
            fail "round $round: status $(cat "$work/status$round")"
        [[ ! -s "$work/out$round" ]] || fail "round $round printed $(od -c "$work/out$round")"
        cmp -s "$work/before$round" "$work/after$round" || fail "round $round: terminal attributes"
    done

    # The default stands in the field with the cursor after it: typing goes on from its end.
    wait_for_screen '^Name\? Ada$' "the default in the field"
    keys -l 'm'
    wait_for_screen '^Name\? Adam$' "the default with a letter typed after it"
    keys Enter
    wait_for_file status4
    [[ $(cat "$work/status4") == 0 ]] || fail "the default: status $(cat "$work/status4")"
    cmp -s "$work/out4" <(printf 'Adam\n') || fail "the default: printed $(od -c "$work/out4")"

    # A password shows a mask for each character and prints what was typed.
    wait_for_screen '^Pass\?$' "the password's question"
    keys -l 'sécret'
    wait_for_screen '^Pass\? \*\*\*\*\*\*$' "six masks for six characters"
    screen | grep -q -e 'sécret' -e 'cret' && fail "the password shows on the screen"
    keys Enter
    wait_for_file status5
    [[ $(cat "$work/status5") == 0 ]] || fail "the password: status $(cat "$work/status5")"
    cmp -s "$work/out5" <(printf 'sécret\n') ||
        fail "the password: printed $(od -c "$work/out5")"
    cmp -s "$work/before5" "$work/after5" || fail "the password: terminal attributes"

    # Each run cleared its row at the end: only the shell's lines are left.
    wait_for_screen '^after the prompts$' "the shell's screen after the prompts"
    [[ "$(screen | sed '/^$/d')" == $'before the prompts\nafter the prompts' ]] ||
        fail "the shell's screen after the prompts"
    ;;
pick)
    # The list's and the model's own checks first, without a terminal.
    "$build/pick_list_test" || fail "the list's checks"
    "$build/picker_test" || fail "the model's checks"
    # Four picks in one shell, each one's standard output a pipe as under choice=$(... | pick).
    # The first reads a FIFO that this script holds open, so its input has not ended while the
    # first lines are checked on the screen.
    mkfifo "$work/lines"
    start_pane "
echo 'before the picks'
pick_round() {  # <round>, the lines on standard input
    stty -g </dev/tty >before\$1
    $run | cat >out\$1
    status=\${PIPESTATUS[0]}
    stty -g </dev/tty >after\$1
    echo \$status >status\$1.part && mv status\$1.part status\$1
}
pick_round 1 <lines
seq 1 30 | sed 's/^/item /' | pick_round 2
printf 'one\ntwo\n' | pick_round 3
printf 'one\ntwo\n' | pick_round 4
echo 'after the picks'
sleep 600"
    # Opened after the pane started, so that no descriptor of it reaches the shell or pick; the
    # first pick's shell waits for it to open its end of the FIFO.
    exec 3<>"$work/lines"

    # The field on the row below the shell's line, with its count of matches and lines.
    wait_for_screen '^> +0/0$' "the empty field before any line"
    [[ "$(row 1)" == 'before the picks' ]] || fail "the shell's line above the picker"
    printf 'Cherry tart\nbanana split\napple pie\n' >&3
    wait_for_screen '^> +3/3$' "the first three lines counted while the input goes on"
    [[ "$(screen | sed -n 3,6p)" == $'> Cherry tart\n  banana split\n  apple pie' ]] ||
        fail "the first lines in input order, the first one selected"
    # Letters match without regard to case; the matches keep the input's order.
    keys -l 'P'
    wait_for_screen '^> P +2/3$' "two lines with a p"
    [[ "$(screen | sed -n 3,5p)" == $'> banana split\n  apple pie' ]] || fail "the lines with a p"
    # Lines that arrive now join the matches at the end, the selection staying where it was.
    printf 'PEAR\nplum\nfig\n' >&3
    wait_for_screen '^> P +4/6$' "the lines that came after the typing"
    [[ "$(screen | sed -n 3,7p)" == $'> banana split\n  apple pie\n  PEAR\n  plum' ]] ||
        fail "the new matches after the old"
    keys Down Down Down Up
    wait_for_screen '^> PEAR$' "the selection moved down three and up one"
    [[ ! -s "$work/out1" ]] || fail "bytes on standard output before Enter: $(od -c "$work/out1")"
    keys Enter
    wait_for_file status1
    [[ $(cat "$work/status1") == 0 ]] || fail "picked: status $(cat "$work/status1")"
    # The chosen line and LF, and not a byte of the screen.
    cmp -s "$work/out1" <(printf 'PEAR\n') || fail "picked: printed $(od -c "$work/out1")"
    cmp -s "$work/before1" "$work/after1" || fail "picked: terminal attributes"
    exec 3>&-

    # Ten lines at most below the field; the rows follow the selection down.
    wait_for_screen '^> +30/30$' "thirty lines"
    [[ "$(row 2)" =~ ^'> ' ]] || fail "the second pick on the row the first gave back"
    [[ "$(screen | sed -n 3,13p)" == "$(printf '> item 1\n'; printf '  item %d\n' $(seq 2 10); echo)" ]] ||
        fail "the first ten lines and nothing below them"
    for _ in $(seq 12); do keys Down; done
    wait_for_screen '^> item 13$' "the thirteenth line selected"
    [[ "$(row 3)" == '  item 4' && "$(row 12)" == '> item 13' ]] ||
        fail "the rows scrolled to keep the selection on the last one"
    keys Escape
    wait_for_file status2
    [[ $(cat "$work/status2") == 1 ]] || fail "Esc: status $(cat "$work/status2")"
    [[ ! -s "$work/out2" ]] || fail "Esc printed $(od -c "$work/out2")"
    cmp -s "$work/before2" "$work/after2" || fail "Esc: terminal attributes"

    wait_for_screen '^> +2/2$' "the third pick"
    keys C-c
    wait_for_file status3
    [[ $(cat "$work/status3") == 1 ]] || fail "Ctrl+C: status $(cat "$work/status3")"
    [[ ! -s "$work/out3" ]] || fail "Ctrl+C printed $(od -c "$work/out3")"

    # Enter with nothing matching prints nothing.
    wait_for_screen '^> +2/2$' "the fourth pick"
    keys -l 'zzz'
    wait_for_screen '^> zzz +0/2$' "no line matching"
    keys Enter
    wait_for_file status4
    [[ $(cat "$work/status4") == 1 ]] || fail "no match: status $(cat "$work/status4")"
    [[ ! -s "$work/out4" ]] || fail "no match printed $(od -c "$work/out4")"
    cmp -s "$work/before4" "$work/after4" || fail "no match: terminal attributes"

    wait_for_screen '^after the picks$' "the shell's screen after the picks"
    [[ "$(screen | sed '/^$/d')" == $'before the picks\nafter the picks' ]] ||
        fail "the shell's screen after the picks: the picker's rows left behind"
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
