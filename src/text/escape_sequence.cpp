#include "text/escape_sequence.h"

#include <optional>

#include "text/text_unit.h"

namespace searchbox::text {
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

bool inControlString(State state) {
    return state == State::Osc || state == State::String;
}

// A byte that ends any sequence wherever it comes: CAN and SUB cancel it, ESC starts the next one
// (or, in a control string, is the first half of ST). The end, or nothing for any other byte.
std::optional<std::size_t> interruption(std::string_view text, std::size_t i, State state) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == kCan || byte == kSub) return i;
    if (byte != kEscape) return std::nullopt;
    const bool isSt = i + 1 < text.size() && text[i + 1] == '\\';
    return isSt && inControlString(state) ? i + 2 : i;
}

// A character beyond ASCII inside a sequence: a C1 control does what it does anywhere (ST ends a
// control string after itself, anything else ends the sequence before it); other characters are
// a control string's content, and end any other sequence, which is malformed, before them.
struct NonAsciiStep {
    bool ends;        // the sequence ends at pos
    std::size_t pos;  // the end, or where the sequence goes on
};
NonAsciiStep nonAsciiStep(std::string_view text, std::size_t i, State state) {
    const TextUnit unit = readTextUnit(text, i);
    if (isC1Control(unit.codePoint))
        return {true, inControlString(state) && unit.codePoint == kSt ? i + unit.length : i};
    if (inControlString(state)) return {false, i + unit.length};
    return {true, i};
}

// An ASCII byte moves the sequence on, perhaps into another state; true when it is the final
// byte, which ends the sequence after itself.
bool isFinalAfter(State& state, unsigned char byte) {
    switch (state) {
        case State::Escape:
            if (staysInSequence(byte)) return false;
            if (byte == '[') {
                state = State::Csi;
            } else if (byte == ']') {
                state = State::Osc;
            } else if (byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
                state = State::String;
            } else if (byte <= 0x2F) {
                state = State::EscapeIntermediate;
            } else {
                return true;  // final byte 0x30-0x7E
            }
            return false;
        case State::EscapeIntermediate:
            return !(staysInSequence(byte) || byte <= 0x2F);
        case State::Csi:
            // Parameters and intermediates in any order; a misordered sequence is still swallowed
            // up to its final byte, as the parser's ignore state does.
            return !(staysInSequence(byte) || byte <= 0x3F);  // final byte 0x40-0x7E
        case State::Osc:
            return byte == kBel;
        case State::String:
            return false;
    }
    return false;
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
        if (const std::optional<std::size_t> end = interruption(text, i, state)) return *end;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const NonAsciiStep step = nonAsciiStep(text, i, state);
            if (step.ends) return step.pos;
            i = step.pos;
            continue;
        }
        if (isFinalAfter(state, byte)) return i + 1;
        ++i;
    }
    return text.size();
}

}  // namespace searchbox::text
