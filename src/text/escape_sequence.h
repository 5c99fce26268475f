// Recognises the escape sequences of the DEC/ANSI (VT500) kind in UTF-8 text: ESC sequences, CSI
// control sequences and the control strings OSC, DCS, SOS, PM and APC, introduced by ESC or by
// their C1 controls (7-bit and 8-bit forms). Tells where a sequence ends; never interprets one.
#pragma once

#include <cstddef>
#include <string_view>

namespace searchbox::text {

// True when the unit at `pos` begins an escape sequence: ESC, or the C1 CSI, OSC, DCS, SOS, PM
// or APC (U+009B, U+009D, U+0090, U+0098, U+009E, U+009F, in UTF-8).
bool beginsEscapeSequence(std::string_view text, std::size_t pos);

// The byte offset just past the escape sequence that begins at `pos`. A sequence that the text
// ends in the middle of runs to the end of the text.
std::size_t escapeSequenceEnd(std::string_view text, std::size_t pos);

}  // namespace searchbox::text
