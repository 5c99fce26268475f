#!/usr/bin/env bash
# find_package(searchbox … COMPONENTS …) against the installed prefix alone: parts that exist are
# found, a required part that does not exist fails with a message naming it and the parts there
# are, and an optional one that does not exist fails nothing.
# Usage: find_components_test.sh <prefix> <work dir>
set -euo pipefail
prefix=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"

readonly kParts=(text core input style runtime field clipboard)

fail() {
    echo "find_package components: $*" >&2
    exit 1
}

# Configures a project whose only step is the given find_package call; prints CMake's output.
configure() {
    local name=$1 call=$2
    mkdir -p "$work/$name"
    # shellcheck disable=SC2016 # a CMake variable, for CMake to expand
    printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(components LANGUAGES CXX)' \
        "$call" 'message(STATUS "widgets found: ${searchbox_widgets_FOUND}")' \
        >"$work/$name/CMakeLists.txt"
    env -u CXXFLAGS cmake -S "$work/$name" -B "$work/$name/build" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF 2>&1
}

output=$(configure present 'find_package(searchbox 0.2 CONFIG REQUIRED COMPONENTS runtime field)') ||
    { printf '%s\n' "$output" >&2; fail "runtime and field were not found"; }

status=0
output=$(configure missing \
    'find_package(searchbox 0.2 CONFIG REQUIRED COMPONENTS runtime widgets)') || status=$?
((status != 0)) || fail "a missing required part configured: $output"
# CMake wraps long messages: compare with the line breaks and indentation taken out.
flat=$(tr -s ' \n' ' ' <<<"$output")
[[ $flat == *"no part named widgets"* ]] ||
    { printf '%s\n' "$output" >&2; fail "the message does not name widgets"; }
for part in "${kParts[@]}"; do
    [[ $flat == *"its parts are "*"$part"* ]] ||
        { printf '%s\n' "$output" >&2; fail "the message does not list the part $part"; }
done
[[ $flat != *"no part named runtime"* && $flat != *"no part named widgets, runtime"* ]] ||
    fail "the message names runtime, which exists: $output"

output=$(configure optional \
    'find_package(searchbox 0.2 CONFIG REQUIRED COMPONENTS runtime OPTIONAL_COMPONENTS widgets)') ||
    { printf '%s\n' "$output" >&2; fail "a missing optional part failed the search"; }
grep -q 'widgets found: \(FALSE\|\)$' <<<"$output" || fail "widgets counted as found: $output"
echo "present parts found, a missing required part named with the list, a missing optional one let be"
