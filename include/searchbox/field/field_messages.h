// The messages that the search field's own commands yield: paste results and the cursor's blink
// messages. Plain values; nothing here runs a command.
#pragma once

#include <cstdint>
#include <string>

#include "searchbox/core/error.h"

namespace searchbox::field {

// The clipboard's text (UTF-8), already sanitised by the paste command and cut to the field's
// limit, so that sanitising it again changes nothing.
struct PasteTextMsg {
    std::string text;
};

// The clipboard could not be read; the field keeps the failure as its error value.
struct PasteErrorMsg {
    core::Error error;
};

// Yielded at once by the blink command: the cursor starts its blink cycle.
struct BlinkStartMsg {};

// A blink timer ran out; carries the blink tag that was current when the timer was made.
struct BlinkTickMsg {
    std::int64_t tag = 0;
};

// A blink timer was cancelled before it ran out.
struct BlinkCancelledMsg {};

}  // namespace searchbox::field
