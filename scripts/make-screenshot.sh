#!/usr/bin/env bash
# Makes docs/searchbox.png: the program in xterm on a virtual X display, photographed as a user
# sees it (a screenshot of the window, in a bitmap font whose heavy box-drawing lines join): the
# empty field with its placeholder under the cursor, then the field with text typed.
# Usage: scripts/make-screenshot.sh [binary]   (default: the release preset's build)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh xvfb xterm xdotool x11-apps netpbm xfonts-terminus
if [[ $# -ge 1 ]]; then
    binary=$(realpath "$1")
else
    cmake --preset release >/dev/null
    cmake --build --preset release --target searchbox >/dev/null
    binary=$PWD/build/release/searchbox
fi

work=$(mktemp -d)
xvfb_pid=
xterm_pid=
cleanup() {
    [[ -n $xterm_pid ]] && kill "$xterm_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number and writes it once it takes connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
    [[ $(cat "$work/display") == *[0-9] ]] && break
    sleep 0.1
done
export DISPLAY=:$(tr -d '\n' <"$work/display")

# F12 writes the screen with its attributes to a file: that is how the script sees the states.
mkdir "$work/dumps"
env -i PATH="$PATH" HOME="$work" LANG=C.UTF-8 LC_ALL=C.UTF-8 DISPLAY="$DISPLAY" \
    xterm -geometry 45x3 -bw 0 -b 8 -fn '-xos4-terminus-medium-r-normal--24-*-*-*-c-*-iso10646-1' \
    -bg '#1e1e1e' -fg '#d4d4d4' -tn xterm-256color \
    -xrm "XTerm*printFileImmediate: $work/dumps/screen" -xrm 'XTerm*printModeImmediate: 1' \
    -xrm 'XTerm*printOptsImmediate: 1' \
    -xrm 'XTerm*VT100.translations: #override <Key>F12: print-immediate()' \
    -e "$binary" >"$work/xterm.log" 2>&1 &
xterm_pid=$!

window=
for _ in $(seq 300); do
    window=$(xdotool search --pid "$xterm_pid" 2>/dev/null | head -1) && [[ -n $window ]] && break
    sleep 0.1
done
[[ -n $window ]] || { echo "xterm showed no window" >&2; exit 1; }
until xdotool windowfocus "$window" 2>/dev/null; do sleep 0.1; done

# The screen as xterm holds it, once its dump is whole (three rows).
dump() {
    rm -f "$work"/dumps/*
    xdotool key F12
    for _ in $(seq 500); do
        for file in "$work"/dumps/*; do
            if [[ -f $file && $(grep -c '' "$file") -ge 3 ]]; then
                cat "$file"
                return
            fi
        done
        sleep 0.01
    done
}

# Photographs the window once the screen holds the pattern before and after the picture is
# taken (the cursor blinks: a picture between two matching dumps shows it).
photograph() {
    local pattern=$1 name=$2
    for _ in $(seq 200); do
        if dump | grep -q -- "$pattern"; then
            xwd -silent -id "$window" >"$work/$name.xwd"
            if dump | grep -q -- "$pattern"; then
                xwdtopnm <"$work/$name.xwd" >"$work/$name.pnm" 2>/dev/null
                return
            fi
        fi
    done
    echo "the screen never showed $name" >&2
    exit 1
}

photograph $'> \e\\[0;7mS' empty
xdotool type --delay 30 'kittens in'
photograph $'> kittens in\e\\[0;7m ' typed
xdotool key q

mkdir -p docs
pnmcat -tb "$work/empty.pnm" "$work/typed.pnm" | pnmtopng >docs/searchbox.png
echo "wrote docs/searchbox.png"
