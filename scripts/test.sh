#!/usr/bin/env bash
# Builds and runs every test: the fuzz targets for a while under clang with ASan and UBSan, then
# the whole suite (unit, end-to-end, corpus replay) in the g++ debug build. CTest's summary of the
# whole suite is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh --test
jobs=$(nproc)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz

cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug
