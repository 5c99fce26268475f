#!/usr/bin/env bash
# Builds the Debian package as a user does, from the release preset (in a build folder of its
# own, kept between runs), and judges it: the hardening flags on every compile, the package's
# dependencies and exact files, a packager's Maintainer reaching it, lintian --pedantic with only
# the exceptions listed below, hardening-check on its binary, the manual page through mandoc's
# lint, and the installed binary's one "Error:" line without a controlling terminal.
# Usage: deb_install_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "$*"
    exit 1
}
# Runs a step with its output kept apart, shown only when the step fails.
quietly() {
    "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; fail "failed: $*"; }
}

# A maintainer given on an earlier run is dropped, so that the default is what is judged.
quietly cmake -S "$source" -B "$build" --preset release -USEARCHBOX_PACKAGE_MAINTAINER
quietly cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
quietly cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out"
deb=$(ls "$work"/out/searchbox_*.deb)
echo "built $(basename "$deb")"

# Every compile of the release build carries the hardening flags, whatever the environment set.
hardening=(-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection
    -Wformat -Werror=format-security -fPIE)
compiles=$(grep '"command":' "$build/compile_commands.json")
[[ -n "$compiles" ]] || fail "no compile commands in $build"
for flag in "${hardening[@]}"; do
    without=$(grep -c -v -F -e " $flag " <<<"$compiles" || true)
    [[ $without -eq 0 ]] || fail "$without compiles of the release build lack $flag"
done

# The C++ runtime is linked in, so the C library is the only dependency: no libstdc++6, no
# libgcc-s1, and no ICU runtime either (the Unicode properties are compiled in).
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ "$depends" =~ ^libc6(\ \(\>=\ [0-9][^()]*\))?$ ]] || fail "the package depends on more than libc6"

# The exact files, with their modes and owners.
expected_files=$(
    cat <<'EOF'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/searchbox
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/searchbox/
-rw-r--r-- root/root ./usr/share/doc/searchbox/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/searchbox/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/searchbox.1.gz
EOF
)
files=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }')
[[ "$files" == "$expected_files" ]] ||
    fail "$(printf 'the package holds:\n%s\ninstead of:\n%s' "$files" "$expected_files")"

# The description: the synopsis, then packaging/description as it stands, each line indented and
# each empty line a full stop.
description=$(dpkg-deb -f "$deb" Description)
expected_description=$(
    echo "full-screen terminal search prompt in a box"
    sed -e 's/^$/./' -e 's/^/ /' "$source/packaging/description"
)
[[ "$description" == "$expected_description" ]] ||
    fail "$(printf 'the description reads:\n%s\ninstead of:\n%s' "$description" "$expected_description")"

dpkg -x "$deb" "$work/root"
version=$(dpkg-deb -f "$deb" Version)
zcat "$work/root/usr/share/doc/searchbox/changelog.gz" >"$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[[ "$changelog_version" == "$version" ]] ||
    fail "the changelog's latest entry is $changelog_version, the package $version"

# lintian --pedantic, informational tags included, reports nothing but these, each with its reason.
declare -A lintian_exceptions=(
    [hardening-no-fortify-functions]="the program's fortifiable calls are all bounded at compile \
time or of no known size; see the hardening-check step below"
)
lintian --pedantic -I --tag-display-limit 0 "$deb" >"$work/lintian" 2>"$work/lintian.err" || true
grep -v 'running with root privileges' "$work/lintian.err" >&2 || true
unexpected=0
while IFS= read -r line; do
    [[ -z "$line" || "$line" == N:* ]] && continue
    tag=$(awk '{ print $3 }' <<<"$line")
    if [[ -n "${lintian_exceptions[$tag]+set}" ]]; then
        echo "lintian, as expected: $line (${lintian_exceptions[$tag]})"
    else
        echo "lintian: $line"
        unexpected=1
    fi
done <"$work/lintian"
[[ $unexpected -eq 0 ]] || fail "lintian reported the lines above"

# hardening-check on the packaged binary, with two of its checks answered here instead:
# - Fortify: it wants a __*_chk function among the imports, but the program's own calls are all
#   either proven within bounds at compile time (a constant size, or one the optimiser bounds,
#   so the plain function stays) or made through pointers of no known size, and the C++ runtime
#   linked in was not built with _FORTIFY_SOURCE. Its one checked call, open through __open_2,
#   is one that hardening-check does not count. The flag on every compile is checked above, and
#   here that the binary calls libc through at least one checked entry point.
# - Control-flow protection is marked in a program only when every object linked in carries the
#   mark; where the C library's start files carry none (Debian 12's do not), no program can have
#   it, and -fcf-protection on every compile (checked above) stands for it.
binary=$work/root/usr/bin/searchbox
checked=$(nm -D --undefined-only "$binary" | awk '{ print $2 }' | sed 's/@.*//' |
    grep -E '^__[a-z0-9_]+(_chk|_2)$' || true)
[[ -n "$checked" ]] || fail "the binary calls no fortified libc function"
echo "fortified calls: $(tr '\n' ' ' <<<"$checked")"
skipped=(--nofortify)
if ! readelf -n "$(g++ -print-file-name=Scrt1.o)" | grep -q 'x86 feature: IBT, SHSTK'; then
    skipped+=(--nocfprotection)
fi
hardening-check "${skipped[@]}" "$binary" >"$work/hardening" 2>&1 ||
    { cat "$work/hardening"; fail "hardening-check failed"; }
cat "$work/hardening"

# The manual page as mandoc reads it: nothing at the level of warnings or above (its style
# notes, lines longer than 80 bytes, are not errors).
mandoc -T lint -W warning "$source/man/searchbox.1" >"$work/mandoc" 2>&1 || true
[[ ! -s "$work/mandoc" ]] || { cat "$work/mandoc"; fail "mandoc finds fault with the manual page"; }

status=0
setsid -w "$binary" </dev/null >"$work/stdout" 2>"$work/stderr" || status=$?
expected='Error: could not open a new TTY: open /dev/tty: no such device or address'
if [[ $status -ne 1 || "$(cat "$work/stdout")" != "$expected" ]]; then
    echo "status $status, standard output:"
    cat -v "$work/stdout"
    echo "standard error:"
    cat "$work/stderr"
    exit 1
fi
echo "the installed binary reports: $(cat "$work/stdout")"

# A packager's own Maintainer reaches the package.
maintainer='A Packager <packager@example.org>'
quietly cmake -S "$source" -B "$build" --preset release "-DSEARCHBOX_PACKAGE_MAINTAINER=$maintainer"
quietly cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packager"
given=$(dpkg-deb -f "$(ls "$work"/packager/searchbox_*.deb)" Maintainer)
[[ "$given" == "$maintainer" ]] || fail "the packager's Maintainer became: $given"
echo "the package test passed"
