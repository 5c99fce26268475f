#!/usr/bin/env bash
# Makes sure the Debian packages that the build (and, with --test, the tests) need are present,
# and any further packages named as arguments. As root it installs what is missing; otherwise it
# prints the one command to run as root (through sudo where sudo exists) and fails.
# Usage: scripts/ensure-deps.sh [--test] [package ...]
set -euo pipefail

# Only names that Debian 12 and Debian 13 both carry: the unversioned packages follow each
# release's own compiler (libclang-rt-dev is clang's runtime, sanitizers included, whatever its
# version).
#
# What the program alone needs to build: the tests, the benchmarks and the measuring tools bring
# their own packages below.
packages=(cmake ninja-build g++ libicu-dev)
for argument in "$@"; do
    if [[ "$argument" == "--test" ]]; then
        packages+=(libgtest-dev libvterm-dev unicode-data tmux clang libclang-rt-dev dpkg-dev util-linux)
        # The sources' layout and clang-tidy's findings are checked first.
        packages+=(clang-format clang-tidy)
        # The terminfo entries that the key sequence table is checked against.
        packages+=(ncurses-term)
        # The emulator test: xterm, urxvt and st on a virtual X display, keys through xdotool,
        # characters beyond the keyboard map given keycodes by xmodmap, and a font to draw with.
        packages+=(xvfb xterm rxvt-unicode stterm xdotool x11-xserver-utils fonts-dejavu-core)

        # The terminals most people run: the terminfo entries of kitty and foot, which
        # ncurses-term does not carry, for the key table's terminfo test; kitty (drawn by Mesa's
        # software renderer) and xfce4-terminal for the emulator test, the VTE terminal read
        # through its accessibility interface on a session bus of its own.
        packages+=(kitty-terminfo foot-terminfo kitty libgl1-mesa-dri xfce4-terminal)
        packages+=(dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0)
        # The tests find libvterm through pkg-config, and the debug build compiles the benchmarks:
        # the program itself needs neither.
        packages+=(pkg-config libbenchmark-dev)
        # The package test: lintian judges the Debian package, hardening-check (in devscripts)
        # its binary, and mandoc the manual page.
        packages+=(lintian devscripts mandoc)
        # A build against LLVM's C++ library, whose development package must name it.
        packages+=(libc++-dev libc++abi-dev)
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
    # The one command to run as root: through sudo where there is sudo, else as it stands.
    sudo=
    command -v sudo >/dev/null && sudo="sudo "
    echo "missing packages; install them as root with:"
    echo "  ${sudo}apt-get install -y ${missing[*]}"
    echo "(run ${sudo}apt-get update first if it finds no such package)"
    exit 1
fi
