#!/usr/bin/env bash
# A build made with clang++ -stdlib=libc++: its archives call into libc++, and its development
# package names libc++ and its ABI library (the version built with first), not libstdc++; with the
# tests on, against a GoogleTest built for libstdc++ (Debian's), configuring stops with one clear
# message instead of failing at the first test's link. Exits 77 (skipped) where clang++ cannot
# build against libc++ (no libc++-dev).
# Usage: standard_library_test.sh SOURCE_DIR
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "$*"
    exit 1
}

echo '#include <string>
int main() { return static_cast<int>(std::string("x").size()) - 1; }' >"$work/probe.cpp"
if ! clang++ -std=c++20 -stdlib=libc++ -o "$work/probe" "$work/probe.cpp" >/dev/null 2>&1; then
    echo "clang++ cannot build against libc++ here (libc++-dev)"
    exit 77
fi
# libc++'s own version: 14000 for 14, 160000 from 16 on.
libcxx=$(clang++ -std=c++20 -stdlib=libc++ -E -dM -x c++ - <<<'#include <version>' |
    awk '$2 == "_LIBCPP_VERSION" { print $3 }')
major=$((${#libcxx} > 5 ? libcxx / 10000 : libcxx / 1000))

configure() {
    local build=$1
    shift
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++ "$@" >"$build.log" 2>&1
}

# The package's dependency follows the library the archives were built against.
configure "$work/packaged" -DSEARCHBOX_BUILD_TESTS=OFF ||
    { cat "$work/packaged.log"; fail "configuring with libc++ and no tests failed"; }
depends=$(sed -n 's/^set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "\(.*\)")$/\1/p' \
    "$work/packaged/CPackConfig.cmake")
expected="libc++-$major-dev | libc++-dev, libc++abi-$major-dev | libc++abi-dev"
[[ "$depends" == "$expected" ]] ||
    fail "libsearchbox-dev would depend on '$depends' instead of '$expected'"
echo "libsearchbox-dev built with libc++ $major depends on: $depends"
cmake --build "$work/packaged" --target searchbox_text --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-4}" \
    >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "building the text part failed"; }
libcxx_calls=$(nm -C "$work/packaged/src/text/libsearchbox-text.a" | grep -c 'std::__1::' || true)
[[ $libcxx_calls -gt 0 ]] ||
    fail "the text part's archive calls nothing of libc++: the probe judged the library wrongly"

# The tests against the system's GoogleTest, built for libstdc++: one message, at configure time.
if configure "$work/tested"; then
    echo "the system's GoogleTest links with libc++ here: nothing to stop"
    exit 0
fi
errors=$(grep -c '^CMake Error' "$work/tested.log" || true)
[[ $errors -eq 1 ]] || { cat "$work/tested.log"; fail "configuring gave $errors errors, not one"; }
message=$(sed -n '/^CMake Error/,/^$/p' "$work/tested.log" | tr -s ' \n' ' ')
for words in "GoogleTest" "libc++" "-DSEARCHBOX_BUILD_TESTS=OFF"; do
    [[ "$message" == *"$words"* ]] || fail "the message does not name $words: $message"
done
echo "configuring the tests with libc++ stops with: $message"
