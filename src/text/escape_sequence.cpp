#include "text/escape_sequence.h"

#include "text/text_unit.h"

namespace sb::text {
namespace {

constexpr char32_t kDcs = 0x90;
constexpr char32_t kSos = 0x98;
constexpr char32_t kCsi = 0x9B;
constexpr char32_t kSt = 0x9C;
constexpr char32_t kOsc = 0x9D;
constexpr char32_t kPm = 0x9E;
constexpr char32_t kApc = 0x9F;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kDel = 0x7F;

enum class State { Escape, EscapeIntermediate, Csi, Osc, String };

// Inside a sequence the VT500 parser executes C0 controls without leaving the sequence and
// ignores DEL; CAN, SUB and ESC are the exceptions, handled before this test.
bool staysInSequence(unsigned char byte) {
    return byte < 0x20 || byte == kDel;
}

State stateAfterIntroducer(char32_t c1) {
    switch (c1) {
        case kCsi:
            return State::Csi;
        case kOsc:
            return State::Osc;
        default:
            return State::String;  // DCS, SOS, PM, APC
    }
}

bool isIntroducer(char32_t c1) {
    return c1 == kCsi || c1 == kOsc || c1 == kDcs || c1 == kSos || c1 == kPm || c1 == kApc;
}

}  // namespace

bool beginsEscapeSequence(std::string_view text, std::size_t pos) {
    const TextUnit unit = readTextUnit(text, pos);
    return unit.codePoint == kEscape || isIntroducer(unit.codePoint);
}

std::size_t escapeSequenceEnd(std::string_view text, std::size_t pos) {
    const TextUnit first = readTextUnit(text, pos);
    State state =
        first.codePoint == kEscape ? State::Escape : stateAfterIntroducer(first.codePoint);
    std::size_t i = pos + first.length;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // What ends any sequence: CAN and SUB cancel it, ESC starts the next one (or, in a
        // control string, is the first half of ST), and a C1 control does what it does anywhere.
        if (byte == kCan || byte == kSub) return i;
        if (byte == kEscape) {
            const bool isSt = i + 1 < text.size() && text[i + 1] == '\\';
            return (isSt && (state == State::Osc || state == State::String)) ? i + 2 : i;
        }
        if (byte >= 0x80) {
            const TextUnit unit = readTextUnit(text, i);
            if (isC1Control(unit.codePoint)) {
                const bool inString = state == State::Osc || state == State::String;
                return (inString && unit.codePoint == kSt) ? i + unit.length : i;
            }
            // Other characters are the content of a control string; any other sequence is
            // malformed and ends before the character, which is read as text.
            if (state == State::Osc || state == State::String) {
                i += unit.length;
                continue;
            }
            return i;
        }
        switch (state) {
            case State::Escape:
                if (staysInSequence(byte)) break;
                if (byte == '[')
                    state = State::Csi;
                else if (byte == ']')
                    state = State::Osc;
                else if (byte == 'P' || byte == 'X' || byte == '^' || byte == '_')
                    state = State::String;
                else if (byte <= 0x2F)
                    state = State::EscapeIntermediate;
                else
                    return i + 1;  // final byte 0x30-0x7E
                break;
            case State::EscapeIntermediate:
                if (staysInSequence(byte) || byte <= 0x2F) break;
                return i + 1;
            case State::Csi:
                // Parameters and intermediates in any order; a misordered sequence is still
                // swallowed up to its final byte, as the parser's ignore state does.
                if (staysInSequence(byte) || byte <= 0x3F) break;
                return i + 1;  // final byte 0x40-0x7E
            case State::Osc:
                if (byte == kBel) return i + 1;
                break;
            case State::String:
                break;
        }
        ++i;
    }
    return text.size();
}

}  // namespace sb::text
