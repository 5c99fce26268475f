// Where the scan of a message that had to wait stopped, so that the next read resumes there and a
// long paste or stretch of text is scanned once, not once per read; the rule for what waits at the
// end of the bytes; and the decoding step that resumes from it. Private to the parts: KeyDecoder
// keeps one for the bytes it carries over, and the decoder's tests drive the step directly.
#pragma once

#include <cstddef>
#include <string_view>

#include "searchbox/input/key_decoder.h"

namespace searchbox::input {

using namespace searchbox::core;

// Offsets count from the start of the waiting message.
struct ScanResume {
    enum class Kind { None, Paste, Text };
    Kind kind = Kind::None;
    std::size_t offset = 0;  // Paste: bytes searched for the end marker; Text: its end so far
};

// What may wait at the end of the undecoded bytes for more to come: nothing (More::No, a read that
// was not full), a run of text alone (a full read), or anything still unfinished (More::MayFollow).
enum class EndRule { DecideAll, WaitForRun, WaitForUnfinished };

constexpr EndRule endRule(More more) {
    return more == More::MayFollow ? EndRule::WaitForUnfinished : EndRule::DecideAll;
}
constexpr EndRule endRule(bool fullRead) {
    return fullRead ? EndRule::WaitForRun : EndRule::DecideAll;
}

// decodeOne, resuming the scan where an earlier call on the same waiting message stopped; updates
// `resume` when the message still waits and clears it otherwise. Gives exactly what decodeOne
// gives on the same bytes.
Decoded decodeOne(std::string_view undecoded, EndRule rule, ScanResume& resume);

}  // namespace searchbox::input
