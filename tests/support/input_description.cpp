/*
 * Turns decoded messages into short strings a test can compare, trying one message type after
 * another. shortReadNames runs bytes through a decoder of its own, names key events directly and
 * hands the rest to describeInput.
 */
#include "support/input_description.h"

#include <cstdio>

#include "searchbox/input/input_messages.h"
#include "searchbox/input/key_decoder.h"
#include "searchbox/input/key_event.h"

namespace searchbox::test {

using core::msgAs;
using input::FocusGainedMsg;
using input::FocusLostMsg;
using input::KeyEvent;
using input::KeyKind;
using input::MouseEvent;
using input::UnknownByteMsg;
using input::UnknownSequenceMsg;

std::string hex(std::string_view bytes) {
    std::string out;
    // Two digits and the NUL that snprintf adds.
    char digits[3];
    for (const char c : bytes) {
        // Without the cast, a signed char of 80 would print as ffffff80, which the buffer cuts to
        // "ff".
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

std::string describeInput(const core::Msg& msg) {
    if (const auto* key = msgAs<KeyEvent>(msg))
        return (key->kind == KeyKind::Text ? "text " : "key ") + keyName(*key);
    if (const auto* mouse = msgAs<MouseEvent>(msg)) {
        return std::string("mouse ") + (mouse->form == MouseEvent::Form::X10 ? "x10 " : "sgr ") +
               std::to_string(mouse->button) + " " + std::to_string(mouse->x) + "," +
               std::to_string(mouse->y) + (mouse->release ? " release" : " press");
    }
    if (msgAs<FocusGainedMsg>(msg)) return "focus-gained";
    if (msgAs<FocusLostMsg>(msg)) return "focus-lost";
    if (const auto* byte = msgAs<UnknownByteMsg>(msg))
        return "unknown-byte " +
               hex(std::string_view(reinterpret_cast<const char*>(&byte->byte), 1));
    if (const auto* sequence = msgAs<UnknownSequenceMsg>(msg))
        return "unknown-sequence " + hex(sequence->bytes);
    // An empty message is told apart from one holding a type not tested above.
    return msg.has_value() ? "other" : "none";
}

std::vector<std::string> shortReadNames(std::string_view bytes) {
    std::vector<std::string> names;
    input::KeyDecoder decoder;
    decoder.feed(bytes, false, [&names](core::Msg&& msg) {
        const auto* key = msgAs<KeyEvent>(msg);
        // Key names here lack the "key " or "text " that describeInput puts in front.
        names.push_back(key ? keyName(*key) : describeInput(msg));
        return true;
    });
    return names;
}

}  // namespace searchbox::test
