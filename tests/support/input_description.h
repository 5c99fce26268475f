// Readable forms of decoded input for tests, fuzz targets and benchmarks: a message as one line
// of text, and bytes as hexadecimal. Never part of the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "searchbox/core/message.h"

namespace searchbox::test {

// "key alt+up", "text abc", "focus-gained", "unknown-byte ff", "unknown-sequence 1b5b33...",
// "mouse sgr 0 1,2 press", "other" for any other message and "none" for no message.
std::string describeInput(const core::Msg& msg);

// Two lower-case hexadecimal digits per byte ("1b5b41").
std::string hex(std::string_view bytes);

// What these bytes make when they arrive in one short read: the key name of each key event, the
// readable form of any other message.
std::vector<std::string> shortReadNames(std::string_view bytes);

}  // namespace searchbox::test
