#!/usr/bin/env bash
# scripts/ensure-deps.sh as a user who is not root, with a package that is not installed: it must
# fail and name the one command to run as root, through sudo only where sudo is on the PATH.
# Needs root, to run the script as the unprivileged user nobody.
# Usage: ensure_deps_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

[[ $(id -u) -eq 0 ]] || { echo "needs root, to run the script as another user"; exit 1; }
absent=searchbox-test-no-such-package
dpkg-query -W "$absent" >/dev/null 2>&1 && { echo "$absent is installed"; exit 1; }

# A PATH of only what the script runs, so that whether it holds sudo is up to each case.
mkdir "$work/bin" "$work/sudo"
for tool in bash dpkg-query grep id; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\nexit 1\n' >"$work/sudo/sudo"
chmod 755 "$work/bin" "$work/sudo" "$work/sudo/sudo"
# The checkout itself may be closed to other users (a clone in a private temporary folder): the
# script runs from a copy that the user nobody can read.
install -m 755 "$source/scripts/ensure-deps.sh" "$work/ensure-deps.sh"

# case | PATH | the command printed
cases=(
    "no sudo|$work/bin|  apt-get install -y $absent"
    "sudo on the PATH|$work/sudo:$work/bin|  sudo apt-get install -y $absent"
)
failed=0
for case in "${cases[@]}"; do
    IFS='|' read -r name path expected <<<"$case"
    status=0
    output=$(setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
        "$work/bin/bash" -c 'PATH=$1 exec bash "$2" "$3"' - "$path" \
        "$work/ensure-deps.sh" "$absent" 2>&1) || status=$?
    command=$(grep -E '^ +(sudo )?apt-get ' <<<"$output" || true)
    if [[ $status -ne 1 || "$command" != "$expected" ]]; then
        echo "$name: status $status, output:"
        echo "$output"
        echo "expected the one command line: $expected"
        failed=1
    else
        echo "$name: $command"
    fi
done
exit $failed
