# Sourced by the tests that build a client of the installed package: the client configured and
# built as a project of its own against the prefix alone, with the compiler's own flags and the
# warnings as errors, nothing taken from the calling build's environment.
# build_client <project dir> <build dir> <compiler> <prefix> [more cmake arguments…]
# Prints the failing step's log and returns non-zero when configuring or building fails.
build_client() {
    local project=$1 build=$2 compiler=$3 prefix=$4
    shift 4
    env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS cmake -S "$project" -B "$build" -G Ninja \
        -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" "$@" >"$build.configure.log" 2>&1 ||
        { cat "$build.configure.log"; echo "configuring $project failed" >&2; return 1; }
    cmake --build "$build" >"$build.build.log" 2>&1 ||
        { cat "$build.build.log"; echo "building $project failed" >&2; return 1; }
}
