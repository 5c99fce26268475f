#!/usr/bin/env bash
# No installed library reads the environment but in the one place named for it: a program reads
# it once, at its start, and hands the values in. Every object of every installed archive is
# searched for a reference to the functions and variables that read it.
# Usage: environment_reads_test.sh <prefix>
set -euo pipefail
prefix=$1
nm=${NM:-nm}

readonly kReaders='^(getenv|secure_getenv|__libc_secure_getenv|environ|__environ|_environ)$'

# The uses allowed, as "<archive> <object> <symbol>" patterns: the clipboard starts its program
# with the process's environment (posix_spawn's last argument), handing it on without reading any
# of it; the style part's colour_from_environment object reads the colour variables for a client
# that asks, and no other object of the part may.
readonly kAllowed=(
    "libsearchbox-clipboard.a * environ"
    "libsearchbox-style.a colour_from_environment.cpp.o getenv"
)

allowed() {
    local use
    # shellcheck disable=SC2053 # the entry is a pattern
    for use in "${kAllowed[@]}"; do [[ "$1 $2 $3" == $use ]] && return 0; done
    return 1
}

shopt -s nullglob
archives=("$prefix"/lib/libsearchbox-*.a)
((${#archives[@]} > 0)) || { echo "no archives under $prefix/lib" >&2; exit 1; }

failed=0
for archive in "${archives[@]}"; do
    name=$(basename "$archive")
    # POSIX form, undefined symbols only: "<archive>[<member>]: <symbol> U".
    listing=$("$nm" -A -u -P "$archive")
    while read -r member symbol _; do
        symbol=${symbol%%@*}
        [[ $symbol =~ $kReaders ]] || continue
        object=${member##*[}
        object=${object%]:}
        allowed "$name" "$object" "$symbol" && continue
        echo "${member%:} references $symbol" >&2
        failed=1
    done <<<"$listing"
done
((failed == 0)) || exit 1
echo "no installed archive reads the environment but where allowed (${#archives[@]} searched)"
