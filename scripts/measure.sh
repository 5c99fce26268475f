#!/usr/bin/env bash
# Measures the release program beside fzf and dialog under pseudo-terminals and prints one table:
# start-up, keystroke latency, idle cost, large pastes, peak memory and a resize storm.
# Installs the Debian packages it needs when run as root; otherwise prints the apt-get command and
# stops. Arguments go to the measuring program (--runs N, --quick, --only SECTION, --programs A,B).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh fzf dialog

cmake --preset release >/dev/null
cmake --build --preset release --target searchbox measure_programs >&2
exec build/release/bench/measure_programs build/release/searchbox "$@"
