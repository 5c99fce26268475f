// Where the scan of a message that had to wait stopped, so that the next read resumes there and a
// long paste or stretch of text is scanned once, not once per read; and the decoding step that
// resumes from it. Private to the parts: KeyDecoder keeps one for the bytes it carries over, and
// the decoder's tests drive the step directly.
#pragma once

#include <cstddef>
#include <string_view>

#include "searchbox/input/key_decoder.h"

namespace searchbox::terminal {

// Offsets count from the start of the waiting message.
struct ScanResume {
    enum class Kind { None, Paste, Text };
    Kind kind = Kind::None;
    std::size_t offset = 0;  // Paste: bytes searched for the end marker; Text: its end so far
};

// decodeOne, resuming the scan where an earlier call on the same waiting message stopped; updates
// `resume` when the message still waits and clears it otherwise. Gives exactly what decodeOne
// gives on the same bytes.
Decoded decodeOne(std::string_view undecoded, bool fullRead, ScanResume& resume);

}  // namespace searchbox::terminal
