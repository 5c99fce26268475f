// Drives the search field through random sequences of every public function and every message it
// takes, under both East Asian settings, and checks after each step what must always hold: the
// cursor inside the value and inside the visible window, the value within the limit and free of
// control and bidirectional characters, the window within the value, at most one paste waiting
// behind the one running, the chosen suggestion among the matches, and the line in each echo
// mode as the drawing rules say.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "searchbox/core/window_size.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/field/text_input.h"
#include "searchbox/input/input_messages.h"
#include "searchbox/input/key_event.h"
#include "searchbox/text/cell_width.h"
#include "searchbox/text/utf8.h"

namespace {

namespace field = searchbox::field;
using field::TextInput;
using searchbox::core::Cmd;
using searchbox::core::Msg;
using searchbox::input::KeyEvent;
using searchbox::input::KeyKind;
using searchbox::input::kKeyKinds;

// Reads the input as a little program: each step takes an opcode byte and its operands.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string text() {
        const std::size_t length = byte() % 16;
        std::string out;
        for (std::size_t i = 0; i < length && pos_ < size_; ++i)
            out += static_cast<char>(data_[pos_++]);
        return out;
    }
    // Mostly small numbers around the field's sizes, sometimes the far ends of the type.
    std::int64_t number() {
        const std::uint8_t b = byte();
        switch (b >> 6) {
            case 0:
                return static_cast<std::int64_t>(b % 40) - 4;
            case 1:
                return static_cast<std::int64_t>(b % 64) * 2;
            case 2:
                return (b & 1) != 0 ? INT64_MAX : INT64_MIN;
            default:
                return -static_cast<std::int64_t>(b % 8);
        }
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Every kind the decoder makes, from the one list of kinds.
KeyKind kindFrom(std::uint8_t b) {
    return kKeyKinds[b % kKeyKinds.size()].kind;
}

void check(bool ok) {
    if (!ok) std::abort();
}

// Written here rather than taken from the field, so that the field's own sanitising is checked.
bool mayStandInValue(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool bidi = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                      (c >= 0x2066 && c <= 0x2069);
    return !control && !bidi && c != searchbox::text::kReplacementCharacter;
}

// What completing would add: the chosen suggestion's rest after the value, cut to the room the
// limit leaves; nothing when no suggestion is chosen. Checks the choice against the matches.
std::optional<std::string> suggestionRest(const TextInput& input, const std::u32string& value) {
    const std::optional<std::string> chosen = field::currentSuggestion(input);
    const std::vector<std::string> matched = field::matchedSuggestions(input);
    for (const std::string& match : matched) {
        check(!value.empty() && searchbox::text::toUtf32(match).starts_with(value));
    }
    if (!field::showSuggestions(input) || value.empty()) check(matched.empty());
    check(chosen.has_value() == !matched.empty());
    if (!chosen) return std::nullopt;
    check(std::find(matched.begin(), matched.end(), *chosen) != matched.end());
    std::u32string rest = searchbox::text::toUtf32(*chosen).substr(value.size());
    const int limit = field::charLimit(input);
    if (limit > 0)
        rest.resize(std::min(rest.size(), static_cast<std::size_t>(limit) - value.size()));
    if (rest.empty()) return std::nullopt;
    return searchbox::text::toUtf8(rest);
}

// The password mode's line: every run of the drawn part as the echo character once a cell, the
// cursor cell after them when the cursor stands after the drawn part, then the fill.
void checkMasked(const TextInput& input, const std::string& line, std::u32string_view drawn,
                 std::size_t r) {
    const std::string mask = field::echoCharacter(input);
    check(searchbox::text::toUtf32(mask).size() == 1 &&
          mayStandInValue(searchbox::text::toUtf32(mask).front()));
    const auto masked = [&mask](std::u32string_view run) {
        std::string out;
        for (std::int64_t i = 0; i < searchbox::text::textCellWidth(run); ++i) out += mask;
        return out;
    };
    const bool onCharacter = r < drawn.size();
    // Each run measured on its own, as the line's fill counts them.
    const std::string before = masked(drawn.substr(0, std::min(r, drawn.size())));
    const std::string under = onCharacter ? masked(drawn.substr(r, 1)) : " ";
    const std::string rest = onCharacter ? masked(drawn.substr(r + 1)) : "";
    const std::int64_t maskedWidth = searchbox::text::textCellWidth(before) +
                                     (onCharacter ? searchbox::text::textCellWidth(under) : 0) +
                                     searchbox::text::textCellWidth(rest);
    std::string expected = std::string(field::prompt(input)) + before + under + rest;
    const int width = field::width(input);
    if (width > 0 && maskedWidth <= width)
        expected.append(static_cast<std::size_t>(width - maskedWidth + (onCharacter ? 1 : 0)), ' ');
    check(line == expected);
}

void checkField(const TextInput& input, int pastesWaiting) {
    const std::u32string value = searchbox::text::toUtf32(field::value(input));
    const int length = static_cast<int>(value.size());
    const int pos = field::position(input);
    check(field::length(input) == length);
    check(pos >= 0 && pos <= length);
    if (field::charLimit(input) > 0) check(length <= field::charLimit(input));
    for (const char32_t c : value) check(mayStandInValue(c));
    check(pastesWaiting <= 2);

    const field::VisibleWindow window = field::visibleWindow(input);
    check(0 <= window.first && window.first <= window.end && window.end <= length);
    check(window.first <= pos && pos <= window.end);
    const int width = field::width(input);
    if (width <= 0 || searchbox::text::textCellWidth(value) <= width)
        check(window.first == 0 && window.end == length);

    // The line's width from the drawing rules, at the colour level none (no sequences).
    const std::string line = field::view(input, searchbox::style::ColourLevel::None);
    const std::int64_t cells = searchbox::text::textCellWidth(line);
    const std::int64_t prompt = searchbox::text::textCellWidth(field::prompt(input));
    if (value.empty() && !field::placeholder(input).empty()) {
        // A field of no width draws only the cursor cell of the placeholder.
        check(cells == prompt + std::max(width, 0) + 1);
        return;
    }
    const std::u32string_view drawn =
        std::u32string_view(value).substr(static_cast<std::size_t>(window.first),
                                          static_cast<std::size_t>(window.end - window.first));
    const std::int64_t drawnWidth = searchbox::text::textCellWidth(drawn);
    const auto r = static_cast<std::size_t>(pos - window.first);
    const bool after = r >= drawn.size();
    const std::string promptText(field::prompt(input));
    switch (field::echoMode(input)) {
        case field::EchoMode::None:
            // Nothing of the value, not even its length: the cursor cell first, then the fill.
            check(line ==
                  promptText + std::string(static_cast<std::size_t>(std::max(width, 0)) + 1, ' '));
            return;
        case field::EchoMode::Password:
            checkMasked(input, line, drawn, r);
            return;
        case field::EchoMode::Normal:
            break;
    }
    const std::string drawnText = searchbox::text::toUtf8(drawn);
    check(line.compare(0, promptText.size() + drawnText.size(), promptText + drawnText) == 0);
    const std::string shownRest = line.substr(promptText.size() + drawnText.size());
    const std::optional<std::string> rest = suggestionRest(input, value);
    const bool suggested = rest && window.end == length && (width <= 0 || drawnWidth <= width);
    if (suggested) {
        // What follows the drawn part is the start of the suggestion's rest, then spaces.
        const std::size_t kept = shownRest.find_last_not_of(' ') + 1;
        check(rest->compare(0, kept, shownRest, 0, kept) == 0);
        if (width <= 0) check(shownRest == *rest);
    } else {
        check(shownRest.find_first_not_of(' ') == std::string::npos);
    }
    if (width > 0 && drawnWidth <= width) {
        check(cells == prompt + width + 1);
    } else if (!suggested) {
        check(cells == prompt + drawnWidth + (after ? 1 : 0));
    }
}

// How many times the field has asked for a paste: each time it makes the paste command.
int pastesAsked = 0;

// A paste command that is never run: the fuzzer sends its answers itself.
Cmd pasteCommand(int) {
    ++pastesAsked;
    return [] { return Msg(field::PasteTextMsg{"never run"}); };
}

// A key map with the defaults in reverse order and two bindings of its own.
field::KeyMap otherKeyMap() {
    const field::KeyMap defaults = field::defaultKeyMap();
    std::vector<field::KeyBinding> bindings(defaults.begin(), defaults.end());
    std::reverse(bindings.begin(), bindings.end());
    bindings.push_back({field::EditAction::DeleteBeforeCursor, {"f1"}});
    bindings.push_back({field::EditAction::Paste, {"ctrl+x"}});
    return field::KeyMap(std::move(bindings));
}

// The message of one step, or none when the step called a setting instead.
Msg messageFrom(Reader& in, std::uint8_t op, const TextInput& input) {
    switch (in.byte() % 8) {
        case 0:
            return field::BlinkTickMsg{field::cursor(input).tag - (op & 1)};
        case 1:
            return field::BlinkStartMsg{};
        case 2:
            return field::BlinkCancelledMsg{};
        case 3:
            return searchbox::input::FocusGainedMsg{};
        case 4:
            return searchbox::input::FocusLostMsg{};
        case 5:
            return searchbox::core::WindowSizeMsg{in.number(), in.number()};
        case 6:
            return field::PasteErrorMsg{{"failed"}};
        default:
            return field::PasteTextMsg{in.text()};
    }
}

// Calls one public function that is not the update; the width stays small enough to draw.
void callSetting(Reader& in, TextInput& input) {
    switch (in.byte() % 16) {
        case 0:
            field::setValue(input, in.text());
            break;
        case 1:
            field::setPosition(input, in.number());
            break;
        case 2:
            field::setCharLimit(input, in.number());
            break;
        case 3:
            field::setWidth(input, in.number() % 200);
            break;
        case 4:
            field::setEastAsianWidth(input, !field::eastAsianWidth(input));
            break;
        case 5:
            (void)field::setCursorMode(input, static_cast<field::CursorMode>(in.byte() % 3));
            break;
        case 6:
            (void)field::focus(input);
            break;
        case 7:
            field::setPrompt(input, std::string(in.byte() % 4, '>') + " ");
            break;
        case 8:
            field::setPlaceholder(input, (in.byte() & 1) != 0 ? "Search" : "");
            break;
        case 9:
            field::setKeyMap(input, (in.byte() & 1) != 0 ? otherKeyMap() : field::defaultKeyMap());
            break;
        case 10:
            field::setPasteCommand(input, (in.byte() & 1) != 0 ? field::PasteCommand(pasteCommand)
                                                               : field::PasteCommand());
            break;
        case 11:
            field::setEchoMode(input, static_cast<field::EchoMode>(in.byte() % 3));
            break;
        case 12:
            field::setEchoCharacter(input, in.text());
            break;
        case 13:
            field::setShowSuggestions(input, !field::showSuggestions(input));
            break;
        case 14: {
            // Some that extend the value, so that they match, and some of their own.
            const std::string current = field::value(input);
            std::vector<std::string> list;
            for (std::uint8_t n = in.byte() % 4; n > 0; --n) {
                list.push_back((in.byte() & 1) != 0 ? current + in.text() : in.text());
            }
            field::setSuggestions(input, list);
            break;
        }
        default:
            (void)field::error(input);
            (void)field::suggestions(input);
            (void)field::focused(input);
            (void)field::keyMap(input);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    TextInput input = field::makeTextInput();
    field::setPlaceholder(input, "Search");
    // Mostly the search screen's settings; sometimes no width or no limit, and either East Asian
    // width setting.
    const std::uint8_t setup = in.byte();
    field::setWidth(input, (setup & 1) != 0 ? 0 : 30);
    field::setCharLimit(input, (setup & 2) != 0 ? 0 : 30);
    field::setEastAsianWidth(input, (setup & 4) != 0);
    field::setPasteCommand(input, pasteCommand);
    (void)field::focus(input);

    int pastesWaiting = 0;  // paste commands handed out and not answered, as the field counts them
    pastesAsked = 0;
    int steps = 0;
    while (!in.done() && steps++ < 512) {
        const std::uint8_t op = in.byte();
        Msg msg;
        switch (op % 4) {
            case 0: {  // a named key, maybe with alt
                KeyEvent key{kindFrom(in.byte()), "", (op & 0x10) != 0, false};
                if (key.kind == KeyKind::Space) key.text = " ";
                if (key.kind == KeyKind::Text) key.text = in.text();
                msg = key;
                break;
            }
            case 1:  // typed or bracketed-paste text
                msg = KeyEvent{KeyKind::Text, in.text(), (op & 0x10) != 0, (op & 0x20) != 0};
                break;
            case 2:  // the cursor's messages, a window size, paste answers
                msg = messageFrom(in, op, input);
                break;
            default:
                callSetting(in, input);
                checkField(input, pastesWaiting);
                continue;
        }
        if (searchbox::core::msgAs<field::PasteTextMsg>(msg) ||
            searchbox::core::msgAs<field::PasteErrorMsg>(msg)) {
            if (pastesWaiting > 0) --pastesWaiting;
        }
        const int askedBefore = pastesAsked;
        Cmd command;
        if ((op & 0x40) != 0) {
            command = field::updateInPlace(input, msg);
        } else {
            auto [next, answer] = field::update(std::move(input), msg);
            input = std::move(next);
            command = std::move(answer);
        }
        // Counted where the field makes the command, not guessed from the key: typed text named
        // like a paste key ("ctrl+x" typed in one read) is no paste under the default bindings.
        pastesWaiting += pastesAsked - askedBefore;
        checkField(input, pastesWaiting);
    }
    return 0;
}
