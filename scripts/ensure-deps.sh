#!/usr/bin/env bash
# Makes sure the Debian packages that the build (and, with --test, the tests) need are present,
# and any further packages named as arguments. As root it installs what is missing; otherwise it
# prints the exact apt-get command and fails.
# Usage: scripts/ensure-deps.sh [--test] [package ...]
set -euo pipefail

# The release preset builds the benchmarks too, so Google Benchmark belongs to every build.
packages=(cmake ninja-build g++ pkg-config libicu-dev libbenchmark-dev)
for argument in "$@"; do
    if [[ "$argument" == "--test" ]]; then
        packages+=(libgtest-dev libvterm-dev unicode-data tmux clang libclang-rt-14-dev dpkg-dev util-linux)
        # The sources' layout is checked first.
        packages+=(clang-format)
        # The terminfo entries that the key sequence table is checked against.
        packages+=(ncurses-term)
        # The emulator test: xterm, urxvt and st on a virtual X display, keys through xdotool,
        # characters beyond the keyboard map given keycodes by xmodmap, and a font to draw with.
        packages+=(xvfb xterm rxvt-unicode stterm xdotool x11-xserver-utils fonts-dejavu-core)

        # The package test: lintian judges the Debian package, hardening-check (in devscripts)
        # its binary, and mandoc the manual page.
        packages+=(lintian devscripts mandoc)
    else
        packages+=("$argument")
    fi
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
else
    echo "missing packages; install them with:"
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}"
    exit 1
fi
