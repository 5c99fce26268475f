#!/usr/bin/env bash
# Builds and runs every test: first that the sources are laid out as clang-format lays them and
# that clang-tidy finds nothing in them (.clang-tidy at the root); the fuzz targets for a while
# under clang with ASan and UBSan; the whole suite under clang with ASan and UBSan; the runner's,
# the field's and the screen's tests under ThreadSanitizer; then the whole suite (unit,
# end-to-end, soak, corpus replay) in the g++ debug build. Any sanitizer finding fails its test
# (see the presets' options). CTest's summary of the whole suite in the debug build is the last
# thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh --test
jobs=$(nproc)

stage() {
    echo "== $1"
}

# Each installed version of a tool: the release's own (the unversioned name) and any other
# installed beside it (clang-format-19 on Debian 12, say), each once, so that the tree stays laid
# out and linted alike by the tools of both releases.
versions_of() {
    local tool=$1 seen=() path real
    for path in $(compgen -c "$tool" | grep -E "^$tool(-[0-9]+)?\$" | sort -u); do
        real=$(readlink -f "$(command -v "$path")")
        [[ " ${seen[*]} " == *" $real "* ]] && continue
        seen+=("$real")
        echo "$path"
    done
}

for format in $(versions_of clang-format); do
    stage "formatting ($format, $("$format" --version | grep -o 'version [0-9]*'))"
    find src include tests bench fuzz examples -name '*.cpp' -o -name '*.h' | sort |
        xargs "$format" --dry-run -Werror
done

# clang-tidy reads the debug build's compile commands, which configuring alone writes. Each source
# on its own, in parallel; a source's findings are printed together, and only when there are any.
cmake --preset debug >/dev/null
for tidy in $(versions_of clang-tidy); do
    stage "static analysis ($tidy, $("$tidy" --version | grep -o 'version [0-9]*'))"
    find src -name '*.cpp' -print0 | sort -z | xargs -0 -n 1 -P "$jobs" bash -c '
        if ! out=$("$0" -p build/debug --quiet "$1" 2>&1) || [[ "$out" == *": warning: "* ]]; then
            printf "%s\n" "$out"
            exit 1
        fi' "$tidy"
done

stage "fuzz targets (clang, ASan, UBSan)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz

stage "whole suite under ASan and UBSan (clang)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

stage "runner, field and screen tests under ThreadSanitizer (clang)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

stage "whole suite (g++ debug)"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"
