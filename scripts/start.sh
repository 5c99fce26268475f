#!/usr/bin/env bash
# Builds the release binary and starts it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target searchbox
exec build/release/searchbox "$@"
