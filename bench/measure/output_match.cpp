/*
 * Strips escape sequences from terminal output a byte at a time, and builds the tests that search
 * the stripped text or the raw bytes. The stripper's state outlives each call, so a sequence split
 * between two reads is still removed whole; one object must therefore be fed a single stream, in
 * order.
 */
#include "measure/output_match.h"

#include <utility>

namespace searchbox::measure {

void TextOnly::feed(std::string_view bytes, std::string& out) {
    for (unsigned char c : bytes) {
        switch (state_) {
            case State::ground:
                // Other control bytes, such as carriage return and backspace, stay in the text.
                if (c == 0x1b)
                    state_ = State::escape;
                else
                    out.push_back(static_cast<char>(c));
                break;
            case State::escape:
                if (c == '[')
                    state_ = State::csi;
                else if (c == ']' || c == 'P' || c == '_' || c == '^')
                    state_ = State::string;
                else if (c >= 0x20 && c <= 0x2f)
                    state_ = State::intermediate;  // ESC ( B and the like
                else
                    state_ = State::ground;
                break;
            case State::intermediate:
                if (c >= 0x30) state_ = State::ground;
                break;
            case State::csi:
                // Digits and semicolons lie below 0x40, so ESC [ 1 ; 3 1 m ends at the m.
                if (c >= 0x40 && c <= 0x7e) state_ = State::ground;
                break;
            case State::string:
                // A string ends at BEL or at ESC \, and its contents are dropped.
                if (c == 0x07)
                    state_ = State::ground;
                else if (c == 0x1b)
                    state_ = State::stringEscape;
                break;
            case State::stringEscape:
                state_ = c == '\\' ? State::ground : State::string;
                break;
        }
    }
}

Matcher textHas(std::string needle) {
    return [needle = std::move(needle)](const Seen& seen) {
        return seen.text.find(needle) != std::string::npos;
    };
}
Matcher rawHas(std::string needle) {
    return [needle = std::move(needle)](const Seen& seen) {
        return seen.raw.find(needle) != std::string::npos;
    };
}
bool hasEraseCharacters(const std::string& raw) {
    for (std::size_t at = raw.find("\x1b["); at != std::string::npos;
         at = raw.find("\x1b[", at + 2)) {
        std::size_t i = at + 2;
        while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') ++i;
        // At least one digit is required: ESC [ 5 X matches, ESC [ X does not, nor does a sequence
        // cut off before its X.
        if (i > at + 2 && i < raw.size() && raw[i] == 'X') return true;
    }
    return false;
}

}  // namespace searchbox::measure
