#!/usr/bin/env bash
# The checks of the installed headers and archives, each run on a small made-up prefix that holds
# the one fault it looks for (and once on a clean one): a check that passes whatever it is given
# would otherwise go unnoticed.
# Usage: library_checks_test.sh <tests/library dir> <work dir>
set -euo pipefail
checks=$1
work=$2
cxx=${CXX_FOR_CHECKS:-g++}
rm -rf "$work"
mkdir -p "$work"

# A fresh tree and prefix holding the same clean header; a case then adds its fault to either.
fresh() {
    rm -rf "$work/tree" "$work/prefix"
    local root
    for root in "$work/tree/include" "$work/prefix/include"; do
        mkdir -p "$root/searchbox/part"
        printf '%s\n' '#pragma once' '#include <vector>' \
            'inline std::vector<int> empty() { return {}; }' >"$root/searchbox/part/clean.h"
    done
    mkdir -p "$work/prefix/lib"
}

# Both the tree and the prefix get the header.
both() {
    local path=$1
    shift
    local root
    for root in "$work/tree/include" "$work/prefix/include"; do
        mkdir -p "$(dirname "$root/$path")"
        printf '%s\n' "$@" >"$root/$path"
    done
}

# An installed archive of one object compiled from the given lines; OBJECT names the object
# (object.cpp.o when unset).
archive() {
    local name=$1 object=${OBJECT:-object.cpp.o}
    shift
    printf '%s\n' "$@" >"$work/object.cpp"
    "$cxx" -std=c++20 -c "$work/object.cpp" -o "$work/$object"
    ar rcs "$work/prefix/lib/$name" "$work/$object"
}

compile() { "$checks/public_headers_test.sh" compile "$cxx" "$work/prefix" "$work/compile"; }
installed() { "$checks/public_headers_test.sh" installed "$work/tree" "$work/prefix"; }
environment() { "$checks/environment_reads_test.sh" "$work/prefix"; }

failures=0
# expect <case> <check> <"pass" or the words its failure must report>
expect() {
    local name=$1 check=$2 wanted=$3 output status=0
    output=$($check 2>&1) || status=$?
    if [[ $wanted == pass ]]; then
        ((status == 0)) && return 0
        printf '%s: %s failed on a clean prefix:\n%s\n' "$name" "$check" "$output" >&2
    elif ((status == 0)); then
        printf '%s: %s passed\n' "$name" "$check" >&2
    elif [[ $output != *"$wanted"* ]]; then
        printf '%s: %s failed without "%s":\n%s\n' "$name" "$check" "$wanted" "$output" >&2
    else
        return 0
    fi
    failures=$((failures + 1))
}

fresh
archive libsearchbox-clipboard.a 'extern char** environ;' 'char** handedOn() { return environ; }'
archive libsearchbox-text.a 'int twice(int x) { return 2 * x; }'
expect "a clean prefix" compile pass
expect "a clean prefix" installed pass
expect "a clean prefix, the clipboard handing environ on" environment pass

fresh
both searchbox/part/leans.h '#pragma once' 'inline std::vector<int> none() { return {}; }'
expect "a header leaning on another's include" compile "searchbox/part/leans.h alone"

fresh
both searchbox/part/warns.h '#pragma once' 'inline int one(int unused) { return 1; }'
expect "a header with a warning" compile "searchbox/part/warns.h alone"

fresh
both searchbox/part/unguarded.h 'struct Point { int x; };'
expect "a header without a guard" compile "every header included twice"

fresh
mkdir -p "$work/prefix/include/searchbox/part"
printf '#pragma once\n' >"$work/prefix/include/searchbox/part/internal.h"
expect "a header installed from outside the tree" installed "installed but not in the tree"

fresh
mkdir -p "$work/tree/include/searchbox/other"
printf '#pragma once\n' >"$work/tree/include/searchbox/other/left_out.h"
expect "a header left out of the install" installed "searchbox/other/left_out.h"

fresh
both searchbox/part/private.h '#pragma once' '#include "text/ascii_case.h"'
expect "a quoted include of a private header" installed \
    "searchbox/part/private.h includes text/ascii_case.h"

fresh
both searchbox/part/angled.h '#pragma once' '#include <searchbox/core/gone.h>'
expect "an angled include of a missing header" installed \
    "searchbox/part/angled.h includes searchbox/core/gone.h"

fresh
both searchbox/part/sibling.h '#pragma once' '#include "clean.h"'
expect "a quoted include beside its header" installed pass

fresh
archive libsearchbox-text.a '#include <cstdlib>' 'const char* home() { return std::getenv("HOME"); }'
expect "an archive calling getenv" environment "references getenv"

fresh
archive libsearchbox-field.a 'extern char** environ;' 'char** variables() { return environ; }'
expect "environ outside the clipboard" environment "references environ"

fresh
archive libsearchbox-clipboard.a '#include <cstdlib>' \
    'const char* path() { return secure_getenv("PATH"); }'
expect "the clipboard calling secure_getenv" environment "references secure_getenv"

fresh
OBJECT=colour_from_environment.cpp.o archive libsearchbox-style.a '#include <cstdlib>' \
    'const char* term() { return std::getenv("TERM"); }'
expect "the style part's colour reader calling getenv" environment pass

fresh
OBJECT=colour_level.cpp.o archive libsearchbox-style.a '#include <cstdlib>' \
    'const char* term() { return std::getenv("TERM"); }'
expect "another object of the style part calling getenv" environment "references getenv"

fresh
OBJECT=colour_from_environment.cpp.o archive libsearchbox-text.a '#include <cstdlib>' \
    'const char* term() { return std::getenv("TERM"); }'
expect "an object of that name in another part calling getenv" environment "references getenv"

((failures == 0)) || exit 1
echo "every check caught its fault"
