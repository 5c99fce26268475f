#!/usr/bin/env bash
# Every object of every installed archive linked into one shared library, as a client that ships
# the parts inside a plugin would: --whole-archive takes each object whether or not it is called,
# so one object compiled as a position-dependent executable's code fails the link. The library is
# linked with text relocations and undefined symbols as errors, then loaded with dlopen by a
# program that links none of the parts, and called: a key decoded and named, a width measured, a
# styled text and a field's line, each checked against what the parts promise.
# Usage: shared_library_test.sh <c++ compiler> <prefix> <work dir>; status 77 without the compiler.
set -euo pipefail
cxx=$1
prefix=$(realpath "$2")
work=$3
command -v "$cxx" >/dev/null || { echo "no compiler $cxx: skipped" >&2; exit 77; }
rm -rf "$work"
mkdir -p "$work"

fail() {
    echo "shared library ($cxx): $*" >&2
    exit 1
}

shopt -s nullglob
archives=("$prefix"/lib/libsearchbox-*.a)
((${#archives[@]} == 7)) || fail "expected the seven archives under $prefix/lib, found ${#archives[@]}"

cat >"$work/plugin.cpp" <<'EOF'
#include <cstddef>
#include <string>
#include <string_view>

#include "searchbox/field/text_input.h"
#include "searchbox/input/key_decoder.h"
#include "searchbox/input/key_event.h"
#include "searchbox/style/styled_text.h"
#include "searchbox/text/cell_width.h"

namespace sb = searchbox;

// One line of answers, so that the loader compares a single string.
extern "C" const char* searchboxPluginAnswers(const char* bytes) {
    static std::string answers;
    answers.clear();
    sb::input::KeyDecoder decoder;
    sb::field::TextInput field = sb::field::makeTextInput();
    (void)sb::field::focus(field);
    (void)decoder.feed(bytes, false, [&](sb::core::Msg&& msg) {
        if (const auto* key = sb::core::msgAs<sb::input::KeyEvent>(msg))
            answers += sb::input::keyName(*key) + " ";
        (void)sb::field::updateInPlace(field, msg);
        return true;
    });
    answers += std::to_string(sb::text::textCellWidth("日本語")) + " ";
    answers += sb::style::styled("x", {.foreground = "240"}, sb::style::ColourLevel::Ansi256);
    answers += " " + sb::field::view(field, sb::style::ColourLevel::None);
    return answers.c_str();
}
EOF

cat >"$work/loader.cpp" <<'EOF'
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::printf("dlopen: %s\n", dlerror());
        return 1;
    }
    using Answers = const char* (*)(const char*);
    auto answers = reinterpret_cast<Answers>(dlsym(library, "searchboxPluginAnswers"));
    if (answers == nullptr) {
        std::printf("dlsym: %s\n", dlerror());
        return 1;
    }
    const char* got = answers("\x1b[Aab");
    std::printf("%s\n", got);
    const bool same = std::strcmp(got, argv[2]) == 0;
    dlclose(library);
    return same ? 0 : 1;
}
EOF

# Warnings as errors, the client's own flags only; -z defs: every symbol found among the parts,
# the C++ library and libc; -z text: no relocation may write into the code.
"$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror -fPIC -shared -I"$prefix/include" \
    "$work/plugin.cpp" -o "$work/libplugin.so" \
    -Wl,--whole-archive "${archives[@]}" -Wl,--no-whole-archive -pthread \
    -Wl,-z,defs -Wl,-z,text >"$work/link.log" 2>&1 ||
    { cat "$work/link.log" >&2; fail "linking every object of every archive into a shared library"; }

# The loader knows nothing of the parts: the library must bring everything it calls.
"$cxx" -std=c++20 -Wall -Wextra -Werror "$work/loader.cpp" -o "$work/loader" -ldl \
    >"$work/loader.log" 2>&1 || { cat "$work/loader.log" >&2; fail "building the loader"; }
if nm -D --defined-only "$work/loader" | grep -q searchbox; then
    fail "the loader defines searchbox symbols of its own"
fi

# Up named, the text "ab" decoded and typed into the field, 日本語 six cells, colour 240 at 256
# colours, and the field's line: prompt, value, the cursor's cell.
expected=$'up ab 6 \e[38;5;240mx\e[0m > ab '
output=$("$work/loader" "$work/libplugin.so" "$expected") ||
    fail "the loaded library answered $(printf '%q' "$output"), not $(printf '%q' "$expected")"
echo "every object of the ${#archives[@]} archives in one shared library, loaded and called ($cxx)"
