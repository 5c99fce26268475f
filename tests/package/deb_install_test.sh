#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a temporary root and runs the
# installed binary without a controlling terminal: it must print the one "Error:" line.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/searchbox_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Only the C library, the C++ library and libgcc, each with or without a version: the Unicode
# properties are compiled in, so no ICU runtime (nor anything else) may appear.
allowed='^(libc6|libstdc\+\+6|libgcc-s1)( \([^()]*\))?$'
[[ -n "$depends" ]] || { echo "the package declares no dependencies"; exit 1; }
while IFS= read -r dependency; do
    [[ "$dependency" =~ $allowed ]] ||
        { echo "the package depends on more than libc6, libstdc++6 and libgcc-s1: $dependency"; exit 1; }
done < <(sed 's/, */\n/g' <<<"$depends")

dpkg -x "$deb" "$work/root"
test -x "$work/root/usr/bin/searchbox" || { echo "no binary in the package"; exit 1; }
test -f "$work/root/usr/share/man/man1/searchbox.1" || { echo "no manual page in the package"; exit 1; }

status=0
setsid -w "$work/root/usr/bin/searchbox" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
expected='Error: could not open a new TTY: open /dev/tty: no such device or address'
if [[ $status -ne 1 || "$(cat "$work/stdout")" != "$expected" ]]; then
    echo "status $status, standard output:"; cat -v "$work/stdout"
    echo "standard error:"; cat "$work/stderr"
    exit 1
fi
echo "the installed binary reports: $(cat "$work/stdout")"
