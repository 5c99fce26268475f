// Shows what the key decoder and the runner deliver: every message as it arrives, by its key
// name or kind, the latest ones that fit the window and the window's size. Every key is shown,
// so none but Ctrl+C ends it.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include <searchbox/core/window_size.h>
#include <searchbox/input/input_messages.h>
#include <searchbox/input/key_event.h>
#include <searchbox/runtime/runner.h>

namespace sb = searchbox;

// Control characters, which a paste may hold, shown as ^J and the like so that each message
// keeps to its row.
static std::string printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            out += '^';
            out += static_cast<char>(c ^ 0x40);
        } else {
            out += c;
        }
    }
    return out;
}

static std::string describe(const sb::core::Msg& msg) {
    if (const auto* key = sb::core::msgAs<sb::input::KeyEvent>(msg))
        return (key->paste ? "paste " : "key ") + printable(sb::input::keyName(*key));
    if (const auto* size = sb::core::msgAs<sb::core::WindowSizeMsg>(msg))
        return "window " + std::to_string(size->width) + "x" + std::to_string(size->height);
    if (const auto* mouse = sb::core::msgAs<sb::input::MouseEvent>(msg))
        return "mouse button " + std::to_string(mouse->button) + (mouse->release ? " up" : "") +
               " at " + std::to_string(mouse->x) + "," + std::to_string(mouse->y);
    if (sb::core::msgAs<sb::input::FocusGainedMsg>(msg)) return "focus gained";
    if (sb::core::msgAs<sb::input::FocusLostMsg>(msg)) return "focus lost";
    if (const auto* byte = sb::core::msgAs<sb::input::UnknownByteMsg>(msg))
        return "unknown byte " + std::to_string(byte->byte);
    if (const auto* sequence = sb::core::msgAs<sb::input::UnknownSequenceMsg>(msg))
        return "unknown sequence " + printable(sequence->bytes);
    return "another message";
}

struct Keys {
    std::deque<std::string> seen;  // the latest messages, oldest first
    std::int64_t count = 0;
    sb::core::WindowSizeMsg size;

    sb::core::Cmd Init() const { return {}; }

    std::pair<Keys, sb::core::Cmd> Update(const sb::core::Msg& msg) const {
        Keys next = *this;
        if (const auto* size = sb::core::msgAs<sb::core::WindowSizeMsg>(msg)) next.size = *size;
        next.seen.push_back(std::to_string(++next.count) + "  " + describe(msg));
        // Two rows for the heading and the gap below it.
        while (next.seen.size() > 1 && std::ssize(next.seen) > next.size.height - 2)
            next.seen.pop_front();
        const auto* key = sb::core::msgAs<sb::input::KeyEvent>(msg);
        return {std::move(next),
                key && sb::input::keyNameIs(*key, "ctrl+c") ? sb::core::quit() : nullptr};
    }

    std::string View() const {
        std::string frame = "window " + std::to_string(size.width) + "x" +
                            std::to_string(size.height) + ", ctrl+c ends\n";
        for (const std::string& line : seen) frame += "\n" + line;
        return frame;
    }
};

int main() {
    auto result = sb::runtime::run(Keys{}, {.altScreen = true});
    if (!result.error) return 0;
    std::fprintf(stderr, "keys: %s\n", result.error->text.c_str());
    return 1;
}
