#!/usr/bin/env bash
# Builds the libraries alone (SEARCHBOX_LIBRARIES_ONLY, an optimised build with the compiler's
# own flags, whatever the calling build's sanitizers) and installs them into <work>/prefix, as a
# developer would: the fixture of the tests that use the installed package from outside.
# Usage: install_libraries.sh <source dir> <work dir>
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
env -u CXXFLAGS -u LDFLAGS cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DSEARCHBOX_LIBRARIES_ONLY=ON \
    -DCMAKE_INSTALL_PREFIX=/usr/local >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
# Installed somewhere else than configured for: the package must not depend on its prefix.
cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.log"

# The libraries alone: no program, no manual page.
if [[ -e "$work/prefix/bin" || -e "$work/prefix/share/man" ]]; then
    echo "a libraries-only install holds more than the libraries:" >&2
    find "$work/prefix" -type f >&2
    exit 1
fi
(cd "$work/prefix" && find . -type f | sort)
