// One hexadecimal digit of a colour's text ("#rrggbb", the background reply's "rgb:RRRR/…"), in
// either case, read without regard to the process's locale.
#pragma once

namespace searchbox::style {

// The digit's value, or -1 for any other character.
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace searchbox::style
