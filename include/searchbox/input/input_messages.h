// The input messages other than key events that the key decoder makes: mouse reports, focus
// reports and input it cannot place. None of them is a key event.
#pragma once

#include <cstdint>
#include <string>

namespace searchbox::input {

struct MouseEvent {
    enum class Form : std::uint8_t { X10, Sgr };
    Form form = Form::X10;
    int button = 0;  // the button code as reported (low bits: button; 4, 8, 16: modifiers);
                     // X10 with the offset of 32 taken off
    int x = 0;       // column, 1-based as reported
    int y = 0;       // row, 1-based as reported
    bool release = false;
    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

struct FocusGainedMsg {
    friend bool operator==(const FocusGainedMsg&, const FocusGainedMsg&) = default;
};
struct FocusLostMsg {
    friend bool operator==(const FocusLostMsg&, const FocusLostMsg&) = default;
};

// A byte that starts nothing else.
struct UnknownByteMsg {
    unsigned char byte = 0;
    friend bool operator==(const UnknownByteMsg&, const UnknownByteMsg&) = default;
};

// A control sequence in the CSI form that the key sequence table lacks, all its bytes.
struct UnknownSequenceMsg {
    std::string bytes;
    friend bool operator==(const UnknownSequenceMsg&, const UnknownSequenceMsg&) = default;
};

}  // namespace searchbox::input
