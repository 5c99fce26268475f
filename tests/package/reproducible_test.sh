#!/usr/bin/env bash
# The README's package command run in two fresh clones of the source's commit, in folders of
# different names and depths, one after the other (so at different times) and with
# SOURCE_DATE_EPOCH unset, as two packagers would: both must give the same packages, byte for
# byte. Where they differ, the members that differ are shown. Exits 77 (skipped) outside a git
# checkout, which has no commit to clone.
# Usage: reproducible_test.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source may belong to another user than the one running the test.
git_() { git -c safe.directory='*' "$@"; }
commit=$(git_ -C "$source" rev-parse --verify -q HEAD) || {
    echo "not a git checkout: no commit to build twice"
    exit 77
}

fail() {
    echo "$*"
    exit 1
}

# Clones the commit into a folder and packs it there as the README says.
pack() {
    local clone=$1
    mkdir -p "$(dirname "$clone")"
    git_ clone -q --no-local "$source" "$clone"
    git_ -C "$clone" checkout -q --detach "$commit"
    (
        cd "$clone"
        unset SOURCE_DATE_EPOCH
        cmake --preset release && cmake --build --preset release \
            --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" && (cd build/release && cpack -G DEB)
    ) >"$work/pack.log" 2>&1 || { cat "$work/pack.log"; fail "packing in $clone failed"; }
}

first=$work/one/searchbox
second=$work/a-folder-named-otherwise/deeper/searchbox
pack "$first"
sleep 1  # the second build's files are written at other times, whatever its speed
pack "$second"

debs=$(cd "$first/build/release" && ls -- *.deb)
[[ "$debs" == "$(cd "$second/build/release" && ls -- *.deb)" ]] ||
    fail "the two builds made different packages"
differ=0
for deb in $debs; do
    a=$first/build/release/$deb
    b=$second/build/release/$deb
    if cmp -s "$a" "$b"; then
        echo "$deb: the same $(stat -c %s "$a") bytes from both builds"
        continue
    fi
    differ=1
    echo "$deb differs between the builds:"
    diff <(ar tvO "$a") <(ar tvO "$b") || true
    mkdir -p "$work/x/a/$deb" "$work/x/b/$deb"
    dpkg-deb -R "$a" "$work/x/a/$deb"
    dpkg-deb -R "$b" "$work/x/b/$deb"
    diff <(dpkg-deb -c "$a") <(dpkg-deb -c "$b") || true
    diff -r -q "$work/x/a/$deb" "$work/x/b/$deb" || true
done
[[ $differ -eq 0 ]] || fail "the same commit packed into different bytes"
echo "both clones of $commit packed into the same bytes"
