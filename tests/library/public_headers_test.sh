#!/usr/bin/env bash
# The installed public headers as a client's build sees them, with only the prefix's include
# directory on the search path.
#
#   public_headers_test.sh compile <compiler> <prefix> <work dir>
#     Each header alone, as the first line of its own translation unit, so that a header that
#     leans on another's includes fails; then one unit that includes every header twice, so that
#     a header without its guard fails. Warnings are errors: a client's strict build must not
#     stop in our headers.
#   public_headers_test.sh installed <source dir> <prefix>
#     The installed headers are exactly the tree's include/searchbox/ (nothing private installed,
#     nothing left out), and every project include inside them is found inside the prefix.
set -euo pipefail

# The client's warnings, and the stricter ones a careful client adds.
readonly kFlags=(-std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Werror -fsyntax-only)
readonly kJobs=4

fail() {
    echo "$*" >&2
    exit 1
}

# The headers under <dir>/searchbox/, as paths under <dir>, sorted.
headers_under() {
    (cd "$1" && find searchbox -type f -name '*.h' | LC_ALL=C sort)
}

compile_headers() {
    local cxx=$1 prefix=$2 work=$3
    # 77: skipped, as the test's properties say; a missing compiler is no pass.
    command -v "$cxx" >/dev/null || { echo "no compiler $cxx: skipped" >&2; exit 77; }
    local include=$prefix/include
    [[ -d $include/searchbox ]] || fail "no headers under $include/searchbox"
    rm -rf "$work"
    mkdir -p "$work"
    local -a headers
    mapfile -t headers < <(headers_under "$include")
    ((${#headers[@]} > 0)) || fail "no headers under $include/searchbox"

    local header unit failed=0 running=0
    for header in "${headers[@]}"; do
        unit=$work/${header//\//_}.cpp
        printf '#include "%s"\n' "$header" >"$unit"
        {
            status=0
            "$cxx" "${kFlags[@]}" -I"$include" "$unit" >"$unit.log" 2>&1 || status=$?
            echo "$status" >"$unit.status"
        } &
        if ((++running >= kJobs)); then
            wait -n || true
            ((running--))
        fi
    done
    wait || true
    # The verdicts from the files the jobs left: `wait -n` has taken their statuses already. A
    # warning that is no error (one -Werror cannot turn) still counts.
    for header in "${headers[@]}"; do
        unit=$work/${header//\//_}.cpp
        if [[ $(cat "$unit.status" 2>/dev/null) != 0 || -s $unit.log ]]; then
            echo "$header alone, with $cxx ${kFlags[*]}:" >&2
            cat "$unit.log" >&2
            failed=1
        fi
    done

    unit=$work/every_header_twice.cpp
    : >"$unit"
    for _ in 1 2; do
        for header in "${headers[@]}"; do printf '#include "%s"\n' "$header" >>"$unit"; done
    done
    if ! "$cxx" "${kFlags[@]}" -I"$include" "$unit" >"$unit.log" 2>&1 || [[ -s $unit.log ]]; then
        echo "every header included twice, with $cxx ${kFlags[*]}:" >&2
        cat "$unit.log" >&2
        failed=1
    fi
    ((failed == 0)) || exit 1
    echo "${#headers[@]} headers compile alone and all together twice with $cxx"
}

# The project includes of a header: every quoted include, and every angled one under searchbox/.
project_includes() {
    sed -nE -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' \
        -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<(searchbox\/[^>]+)>.*/\1/p' "$1"
}

check_installed() {
    local source=$1 prefix=$2
    local include=$prefix/include
    local failed=0
    # Every file, not only headers: whatever lies under include/searchbox/ is installed.
    local tree installed
    tree=$(cd "$source/include" && find searchbox -type f | LC_ALL=C sort)
    installed=$(cd "$include" && find searchbox -type f | LC_ALL=C sort)
    local missing extra
    missing=$(LC_ALL=C comm -23 <(echo "$tree") <(echo "$installed"))
    extra=$(LC_ALL=C comm -13 <(echo "$tree") <(echo "$installed"))
    if [[ -n $missing ]]; then
        printf 'in the tree but not installed:\n%s\n' "$missing" >&2
        failed=1
    fi
    if [[ -n $extra ]]; then
        printf 'installed but not in the tree'"'"'s include/searchbox/:\n%s\n' "$extra" >&2
        failed=1
    fi

    local header included
    while read -r header; do
        while read -r included; do
            [[ -n $included ]] || continue
            # A quoted include is looked for beside its header first, then on the search path.
            if [[ ! -f $include/$(dirname "$header")/$included && ! -f $include/$included ]]; then
                echo "$header includes $included, which is not in the prefix" >&2
                failed=1
            fi
        done < <(project_includes "$include/$header")
    done < <(headers_under "$include")
    ((failed == 0)) || exit 1
    echo "the installed headers are the tree's, and every include among them is installed"
}

case ${1:-} in
compile)
    (($# == 4)) || fail "usage: $0 compile <compiler> <prefix> <work dir>"
    compile_headers "$2" "$3" "$4"
    ;;
installed)
    (($# == 3)) || fail "usage: $0 installed <source dir> <prefix>"
    check_installed "$2" "$3"
    ;;
*)
    fail "usage: $0 compile <compiler> <prefix> <work dir> | installed <source dir> <prefix>"
    ;;
esac
