#!/usr/bin/env bash
# Measures the release program beside fzf and dialog under pseudo-terminals and prints one table:
# start-up, keystroke latency, idle cost, large pastes, peak memory and a resize storm, each of
# our figures beside its goal. The measure preset is the release build with the benchmarks, in a
# folder of its own. Installs the Debian packages it needs when run as root; otherwise prints the
# command to run as root and stops. Arguments go to the measuring program (--runs N, --quick,
# --only SECTION, --programs A,B).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-deps.sh libbenchmark-dev fzf dialog

cmake --preset measure >/dev/null
cmake --build --preset measure --target searchbox measure_programs first_byte >&2
exec build/measure/bench/measure_programs build/measure/searchbox "$@"
