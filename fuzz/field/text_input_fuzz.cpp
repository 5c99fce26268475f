// Feeds random key events and paste texts through the search field's update and checks what
// must always hold: the cursor inside the value, the value within the limit and free of control
// characters, and the line as wide as the drawing rules say.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "field/editing.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/field/text_input.h"
#include "searchbox/input/key_event.h"
#include "searchbox/text/cell_width.h"
#include "searchbox/text/utf8.h"

namespace {

using searchbox::field::TextInput;
using searchbox::terminal::KeyEvent;
using searchbox::terminal::KeyKind;
using searchbox::terminal::Msg;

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

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Every kind the decoder makes: the control bytes, backspace and the named keys.
KeyKind kindFrom(std::uint8_t b) {
    const int n = b % 86;
    if (n < 32) return static_cast<KeyKind>(n);
    if (n == 32) return KeyKind::Backspace;
    return static_cast<KeyKind>(-(n - 33) - 1);  // -1 (text) to -53
}

void check(bool ok) {
    if (!ok) std::abort();
}

void checkField(const TextInput& field) {
    const int length = static_cast<int>(field.value.size());
    check(field.pos >= 0 && field.pos <= length);
    if (field.charLimit > 0) check(length <= field.charLimit);
    for (const char32_t c : field.value) {
        check(c >= 0x20 && !(c >= 0x7F && c <= 0x9F) &&
              c != searchbox::text::kReplacementCharacter);
    }

    // The line's width from the drawing rules, at the colour level none (no sequences).
    const std::string line = searchbox::field::view(field, searchbox::terminal::ColourLevel::None);
    const std::int64_t width = searchbox::text::textCellWidth(line);
    const std::int64_t prompt = searchbox::text::textCellWidth(field.prompt);
    if (field.value.empty() && !field.placeholder.empty()) {
        check(width == prompt + field.width + 1);
        return;
    }
    const int first = field.window.first;
    const int end = field.window.end;
    check(0 <= first && first <= end && end <= length);
    const std::u32string_view drawn =
        std::u32string_view(field.value)
            .substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first));
    const std::int64_t drawnWidth = searchbox::text::textCellWidth(searchbox::text::toUtf8(drawn));
    const bool after = field.pos - first >= static_cast<int>(drawn.size());
    if (field.width > 0 && drawnWidth <= field.width) {
        check(width == prompt + field.width + 1);
    } else {
        check(width == prompt + drawnWidth + (after ? 1 : 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    TextInput field = searchbox::field::makeTextInput();
    searchbox::field::setPlaceholder(field, "Search");
    // Mostly the search screen's settings; sometimes no width or no limit, and either East Asian
    // width setting.
    const std::uint8_t setup = in.byte();
    searchbox::field::setWidth(field, setup & 1 ? 0 : 30);
    searchbox::field::setCharLimit(field, setup & 2 ? 0 : 30);
    field.eastAsianWidth = (setup & 4) != 0;
    (void)searchbox::field::focus(field);

    int steps = 0;
    while (!in.done() && steps++ < 512) {
        const std::uint8_t op = in.byte();
        Msg msg;
        switch (op % 4) {
            case 0:  // a named key, maybe with alt
                msg = KeyEvent{kindFrom(in.byte()), "", (op & 0x10) != 0, false};
                if (searchbox::terminal::msgAs<KeyEvent>(msg)->kind == KeyKind::Space)
                    searchbox::terminal::msgAs<KeyEvent>(msg)->text = " ";
                if (searchbox::terminal::msgAs<KeyEvent>(msg)->kind == KeyKind::Text)
                    searchbox::terminal::msgAs<KeyEvent>(msg)->text = in.text();
                break;
            case 1:  // typed or bracketed-paste text
                msg = KeyEvent{KeyKind::Text, in.text(), (op & 0x10) != 0, (op & 0x20) != 0};
                break;
            case 2:  // a clipboard text
                msg = searchbox::field::PasteTextMsg{in.text()};
                break;
            default:  // the cursor's messages
                switch (in.byte() % 3) {
                    case 0:
                        msg = searchbox::field::BlinkTickMsg{field.cursor.tag};
                        break;
                    case 1:
                        msg = searchbox::field::BlinkStartMsg{};
                        break;
                    default:
                        msg = searchbox::field::PasteErrorMsg{{"failed"}};
                        break;
                }
                break;
        }
        // The paste key would run the clipboard program; the fuzzer sends its result instead.
        if (const auto* key = searchbox::terminal::msgAs<KeyEvent>(msg);
            key && searchbox::terminal::keyName(*key) == "ctrl+v")
            continue;
        field = searchbox::field::update(std::move(field), msg).first;
        checkField(field);
    }
    return 0;
}
