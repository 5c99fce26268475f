#!/usr/bin/env bash
# Makes docs/searchbox.png: the program running in a real terminal (tmux, 256 colours), captured
# with its colours, turned into HTML by aha and photographed by headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh aha chromium tmux fonts-dejavu-core
cmake --preset release >/dev/null
cmake --build --preset release --target searchbox >/dev/null

work=$(mktemp -d)
session="searchbox-shot-$$"
trap 'tmux kill-session -t "$session" 2>/dev/null || true; rm -rf "$work"' EXIT

# tmux answers no background query (TERM inside is tmux's own), so the start is immediate.
tmux new-session -d -s "$session" -x 60 -y 6 \
    "env TERM=tmux-256color COLORTERM= NO_COLOR= build/release/searchbox"
sleep 1
# The empty field, caught while its blinking cursor is shown on the placeholder's first letter.
for _ in $(seq 50); do
    tmux capture-pane -t "$session" -e -p >"$work/empty.txt"
    grep -q $'\e\[7mS' "$work/empty.txt" && break
    sleep 0.05
done
tmux send-keys -t "$session" -l 'kittens in'
sleep 0.1  # the cursor stays shown for 530 ms after the last key
tmux capture-pane -t "$session" -e -p >"$work/typed.txt"
tmux send-keys -t "$session" q

{
    echo '<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
    echo 'body{margin:0;background:#1e1e1e;color:#d4d4d4}'
    echo 'pre{margin:12px;font:18px/1.2 "DejaVu Sans Mono",monospace}'
    echo '</style></head><body>'
    for screen in empty typed; do
        echo '<pre>'
        aha --black --no-header <"$work/$screen.txt" | sed '/^$/d'
        echo '</pre>'
    done
    echo '</body></html>'
} >"$work/screen.html"

browser_flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
    --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$work/profile"
    --window-size=720,200 --screenshot="$work/shot.png")
[[ $(id -u) -eq 0 ]] && browser_flags+=(--no-sandbox)
chromium "${browser_flags[@]}" "file://$work/screen.html" >/dev/null 2>&1
mkdir -p docs
cp "$work/shot.png" docs/searchbox.png
echo "wrote docs/searchbox.png"
