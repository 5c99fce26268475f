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
stty -a >"$notes/stty-before"
printf 'shell screen, line one\nshell screen, line two\n'
"$program"
status=$?
stty -a >"$notes/stty-after"
printf 'back in the shell, status %s\n' "$status"
exec sleep infinity
