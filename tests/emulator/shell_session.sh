#!/bin/sh
# Runs inside the terminal emulator under test as a user's shell would: leaves two lines on the
# screen, notes the terminal's settings, runs the program, notes them again and says how it
# ended; then waits to be closed, so that the screen stays readable.
# Arguments: the folder for the notes, the program, and bytes (printf format) for the terminal
# to read first.
notes=$1
program=$2
prelude=$3

printf "$prelude"
printf 'shell screen, line one\nshell screen, line two\n'
# The test creates "go" once the screen shows the two lines. VTE sets the terminal's modes
# (IUTF8 among them) only when it starts to read the session's output, which may be after the
# session has begun: settings noted earlier would not be the ones the program finds.
while [ ! -e "$notes/go" ]; do sleep 0.02; done
stty -a >"$notes/stty-before"
"$program"
status=$?
stty -a >"$notes/stty-after"
printf 'back in the shell, status %s\n' "$status"
exec sleep infinity
