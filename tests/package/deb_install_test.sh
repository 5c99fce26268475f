#!/usr/bin/env bash
# Builds the two Debian packages as a user does, from the release preset (in a build folder of
# its own, kept between runs), and judges them: the hardening flags on every compile, each
# package's name, control fields and exact files, a packager's Maintainer reaching both, lintian
# --pedantic with only the exceptions listed below, hardening-check on the program, the manual
# page through mandoc's lint, the installed program's one "Error:" line without a controlling
# terminal, and a client built against the installed development files with pkg-config alone.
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
# Fails, showing both, unless what a step found is what was expected.
same() {
    local what=$1 found=$2 expected=$3
    [[ "$found" == "$expected" ]] ||
        fail "$(printf '%s:\n%s\ninstead of:\n%s' "$what" "$found" "$expected")"
}
# Runs a step with its output kept apart, shown only when the step fails.
quietly() {
    "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log"; fail "failed: $*"; }
}

# A maintainer given on an earlier run is dropped, so that the default is what is judged.
quietly cmake -S "$source" -B "$build" --preset release -USEARCHBOX_PACKAGE_MAINTAINER
quietly cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
quietly cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out"
# Exactly the program's package and the developers' one, each named <name>_<version>_<arch>.deb:
# an install rule left out of both components would make a third.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb=$work/out/searchbox_${version}_${arch}.deb
dev_deb=$work/out/libsearchbox-dev_${version}_${arch}.deb
same "cpack built" "$(cd "$work/out" && ls -- *.deb)" \
    "$(basename "$dev_deb")"$'\n'"$(basename "$deb")"
echo "built $(basename "$deb") and $(basename "$dev_deb")"

# The fields of each package that its name does not already say.
while read -r name field expected; do
    given=$(dpkg-deb -f "$work/out/${name}_${version}_${arch}.deb" "$field")
    [[ "$given" == "$expected" ]] || fail "$name's $field is '$given' instead of '$expected'"
done <<FIELDS
searchbox Package searchbox
searchbox Section utils
searchbox Architecture $arch
libsearchbox-dev Package libsearchbox-dev
libsearchbox-dev Section libdevel
libsearchbox-dev Architecture $arch
libsearchbox-dev Source searchbox
FIELDS

# Every compile of the release build carries the hardening flags, whatever the environment set.
hardening=(-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection
    -Wformat -Werror=format-security)
compiles=$(grep '"command":' "$build/compile_commands.json")
[[ -n "$compiles" ]] || fail "no compile commands in $build"
for flag in "${hardening[@]}"; do
    without=$(grep -c -v -F -e " $flag " <<<"$compiles" || true)
    [[ $without -eq 0 ]] || fail "$without compiles of the release build lack $flag"
done
# Position-independent code in every compile: -fPIC for the parts' archives, which may go into a
# shared library, -fPIE for the rest, and never both (the later one would win).
without=$(grep -c -v -F -e " -fPIE " -e " -fPIC " <<<"$compiles" || true)
[[ $without -eq 0 ]] || fail "$without compiles of the release build lack -fPIE or -fPIC"
both=$(grep -F " -fPIE " <<<"$compiles" | grep -c -F " -fPIC " || true)
[[ $both -eq 0 ]] || fail "$both compiles of the release build carry both -fPIE and -fPIC"
parts_pie=$(grep -E 'searchbox_(text|core|input|style|runtime|field|clipboard)\.dir/' <<<"$compiles" |
    grep -c -v -F " -fPIC " || true)
[[ $parts_pie -eq 0 ]] || fail "$parts_pie compiles of the parts lack -fPIC"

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

# The archives need the GNU C++ library to link: the developers' package names the one of the
# compiler that built them, which is therefore installed here, or any other.
dev_depends=$(dpkg-deb -f "$dev_deb" Depends)
echo "libsearchbox-dev Depends: $dev_depends"
[[ "$dev_depends" =~ ^libstdc\+\+-([0-9]+)-dev\ \|\ libstdc\+\+-dev$ ]] ||
    fail "libsearchbox-dev does not depend on a GNU C++ library alone"
first=libstdc++-${BASH_REMATCH[1]}-dev
[[ "$(dpkg-query -W -f '${Status}' "$first" 2>/dev/null)" == "install ok installed" ]] ||
    fail "$first, named first, is not installed here"

# The developers' package: every public header of the seven parts, as the source has them, and
# beside them exactly the archives, the CMake package, the pkg-config files and the two files
# Debian wants in each package's documentation folder; all owned by root, none executable.
parts=(text core input style runtime field clipboard)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
dpkg-deb -c "$dev_deb" | awk '{ print $1, $2, $6 }' >"$work/dev_contents"
odd=$(grep -v -E '^(drwxr-xr-x root/root \./.*/|-rw-r--r-- root/root \./.*[^/])$' \
    "$work/dev_contents" || true)
[[ -z "$odd" ]] || fail "$(printf 'libsearchbox-dev holds, with odd modes or owners:\n%s' "$odd")"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $3); print $3 }' "$work/dev_contents" | sort >"$work/dev_files"
headers=$(grep '^usr/include/' "$work/dev_files" || true)
same "libsearchbox-dev holds the headers" "$headers" \
    "$(cd "$source/include" && find searchbox -type f -name '*.h' | sed 's|^|usr/include/|' | sort)"
for part in "${parts[@]}"; do
    grep -q "^usr/include/searchbox/$part/[^/]*\.h$" <<<"$headers" ||
        fail "libsearchbox-dev holds no header of the $part part"
done
others=$(grep -v '^usr/include/' "$work/dev_files" || true)
expected_others=$(
    lib=usr/lib/$multiarch
    for part in "${parts[@]}"; do
        echo "$lib/libsearchbox-$part.a"
        echo "$lib/pkgconfig/searchbox-$part.pc"
    done
    for file in searchboxConfig searchboxConfigVersion searchboxTargets searchboxTargets-release; do
        echo "$lib/cmake/searchbox/$file.cmake"
    done
    echo usr/share/doc/libsearchbox-dev/changelog.gz
    echo usr/share/doc/libsearchbox-dev/copyright
)
same "libsearchbox-dev holds besides its headers" "$others" "$(sort <<<"$expected_others")"

# Each description: its synopsis, then its file in packaging/ as it stands, each line indented
# and each empty line a full stop.
while read -r name file synopsis; do
    description=$(dpkg-deb -f "$work/out/${name}_${version}_${arch}.deb" Description)
    expected_description=$(
        echo "$synopsis"
        sed -e 's/^$/./' -e 's/^/ /' "$source/packaging/$file"
    )
    same "the description of $name reads" "$description" "$expected_description"
done <<'DESCRIPTIONS'
searchbox description full-screen terminal search prompt in a box
libsearchbox-dev description-dev searchbox terminal libraries for C++20 - development files
DESCRIPTIONS

# Both packages unpacked into one root, as both installed; each one's changelog is the source's,
# whose latest entry is the packages' version.
dpkg -x "$deb" "$work/root"
dpkg -x "$dev_deb" "$work/root"
for name in searchbox libsearchbox-dev; do
    package_version=$(dpkg-deb -f "$work/out/${name}_${version}_${arch}.deb" Version)
    zcat "$work/root/usr/share/doc/$name/changelog.gz" >"$work/changelog"
    changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
    [[ "$changelog_version" == "$package_version" ]] ||
        fail "$name's changelog's latest entry is $changelog_version, the package $package_version"
done

# lintian --pedantic, informational tags included, reports nothing on either package but these,
# each given as "package tag" with its reason.
declare -A lintian_exceptions=(
    ["searchbox hardening-no-fortify-functions"]="the program's fortifiable calls are all bounded \
at compile time or of no known size; see the hardening-check step below"
)
lintian --pedantic -I --tag-display-limit 0 "$deb" "$dev_deb" \
    >"$work/lintian" 2>"$work/lintian.err" || true
grep -v 'running with root privileges' "$work/lintian.err" >&2 || true
unexpected=0
while IFS= read -r line; do
    [[ -z "$line" || "$line" == N:* ]] && continue
    key=$(awk '{ sub(/:$/, "", $2); print $2, $3 }' <<<"$line")
    if [[ -n "${lintian_exceptions[$key]+set}" ]]; then
        echo "lintian, as expected: $line (${lintian_exceptions[$key]})"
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
# - Branch protection (devscripts 2.25 on, Debian 13's) looks for arm64's BTI and PAC marks,
#   which -mbranch-protection gives on arm64 alone: other architectures have no such marks.
binary=$work/root/usr/bin/searchbox
checked=$(nm -D --undefined-only "$binary" | awk '{ print $2 }' | sed 's/@.*//' |
    grep -E '^__[a-z0-9_]+(_chk|_2)$' || true)
[[ -n "$checked" ]] || fail "the binary calls no fortified libc function"
echo "fortified calls: $(tr '\n' ' ' <<<"$checked")"
skipped=(--nofortify)
if ! readelf -n "$(g++ -print-file-name=Scrt1.o)" | grep -q 'x86 feature: IBT, SHSTK'; then
    skipped+=(--nocfprotection)
fi
if [[ "$arch" != arm64 && "$(hardening-check --help 2>&1 || true)" == *--nobranchprotection* ]]
then
    skipped+=(--nobranchprotection)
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

# The installed pkg-config files, and nothing of the system's, lead every part to the root's
# /usr, with each part's requirements found; a client built with their flags alone links the
# text part's archive and measures a width: one column for a, two for each CJK ideograph and one
# for e with its combining acute.
export PKG_CONFIG_LIBDIR=$work/root/usr/lib/$multiarch/pkgconfig
usr=$(realpath "$work/root/usr")
for part in "${parts[@]}"; do
    prefix=$(pkg-config --variable=prefix "searchbox-$part")
    [[ "$(realpath -m "$prefix")" == "$usr" ]] ||
        fail "searchbox-$part.pc's prefix $prefix is not $usr"
    pkg-config --print-errors --cflags --libs "searchbox-$part" >/dev/null ||
        fail "pkg-config cannot give the flags of searchbox-$part"
done
cat >"$work/client.cpp" <<'CLIENT'
#include <iostream>

#include "searchbox/text/cell_width.h"

int main() { std::cout << searchbox::text::textCellWidth("a\u65e5\u672ce\u0301") << '\n'; }
CLIENT
read -r -a client_flags <<<"$(pkg-config --cflags --libs searchbox-text)"
quietly g++ -std=c++20 -o "$work/client" "$work/client.cpp" "${client_flags[@]}"
width=$("$work/client")
same "the client built against the package measured" "$width" 6
echo "a client built with pkg-config against the installed package measures: $width"

# A packager's own Maintainer reaches the package.
maintainer='A Packager <packager@example.org>'
quietly cmake -S "$source" -B "$build" --preset release "-DSEARCHBOX_PACKAGE_MAINTAINER=$maintainer"
quietly cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packager"
for name in searchbox libsearchbox-dev; do
    given=$(dpkg-deb -f "$work/packager/${name}_${version}_${arch}.deb" Maintainer)
    [[ "$given" == "$maintainer" ]] || fail "the packager's Maintainer of $name became: $given"
done
echo "the package test passed"
