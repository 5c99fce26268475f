#!/usr/bin/env bash
# Measures the release program beside fzf and dialog under pseudo-terminals and prints one table:
# start-up, keystroke latency, idle cost, large pastes, peak memory and a resize storm.
# Installs the Debian packages it needs when run as root; otherwise prints the apt-get command and
# stops. Arguments go to the measuring program (--runs N, --quick, --only SECTION, --programs A,B).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ pkg-config libicu-dev libbenchmark-dev fzf dialog)
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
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
fi

cmake --preset release >/dev/null
cmake --build --preset release --target searchbox measure_programs >&2
exec build/release/bench/measure_programs build/release/searchbox "$@"
