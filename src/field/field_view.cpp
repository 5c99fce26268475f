// Drawing of the search field's line: the placeholder view and the value view, their styles and
// the cursor cell. Pure: the colour level comes in as a value.
#include <algorithm>

#include "field/text_input.h"
#include "terminal/styled_text.h"
#include "text/cell_width.h"
#include "text/utf8.h"

namespace sb::field {
namespace {

using terminal::ColourLevel;
using terminal::Style;

const Style kPromptStyle{};
const Style kTextStyle{};
const Style kPlaceholderStyle{"240", false};
const Style kCursorShownStyle{"", true};

// Each run is styled on its own (its own start and reset). Inline styles drop line breaks.
void appendRun(std::string& line, std::string text, const Style& style, ColourLevel level,
               bool isInline = true) {
    if (isInline) std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    if (text.empty()) return;
    line += terminal::styled(text, style, level);
}

void appendCursor(std::string& line, std::string character, bool shown, const Style& hiddenStyle,
                  ColourLevel level) {
    appendRun(line, std::move(character), shown ? kCursorShownStyle : hiddenStyle, level);
}

std::string placeholderView(const TextInput& field, ColourLevel level) {
    std::string line;
    appendRun(line, field.prompt, kPromptStyle, level, false);

    const std::u32string characters = text::toUtf32(field.placeholder);
    appendCursor(line, text::toUtf8(std::u32string_view(characters).substr(0, 1)),
                 field.cursor.shown, kPlaceholderStyle, level);

    auto p = text::textCellWidth(field.placeholder);
    std::int64_t fill = std::int64_t{field.width} - p + 1;
    if (fill < 0) {
        p = std::int64_t{field.width} + 1;
        fill = 0;
    }
    // The second up to the p-th character; with one-cell characters p counts characters too.
    const auto count =
        std::clamp<std::int64_t>(p - 1, 0, std::max<std::int64_t>(0, std::ssize(characters) - 1));
    appendRun(
        line,
        text::toUtf8(std::u32string_view(characters).substr(1, static_cast<std::size_t>(count))),
        kPlaceholderStyle, level);
    appendRun(line, std::string(static_cast<std::size_t>(fill), ' '), kPlaceholderStyle, level);
    return line;
}

std::string valueView(const TextInput& field, ColourLevel level) {
    std::string line;
    appendRun(line, field.prompt, kPromptStyle, level, false);

    const int length = static_cast<int>(field.value.size());
    const int first = std::clamp(field.window.first, 0, length);
    const int end = std::clamp(field.window.end, first, length);
    const std::u32string_view drawn =
        std::u32string_view(field.value)
            .substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first));
    const auto r = static_cast<std::size_t>(std::max(field.pos - first, 0));

    appendRun(line, text::toUtf8(drawn.substr(0, r)), kTextStyle, level);
    const bool onCharacter = r < drawn.size();
    if (onCharacter) {
        appendCursor(line, text::toUtf8(drawn.substr(r, 1)), field.cursor.shown, kTextStyle, level);
        appendRun(line, text::toUtf8(drawn.substr(r + 1)), kTextStyle, level);
    } else {
        appendCursor(line, " ", field.cursor.shown, kTextStyle, level);
    }

    const std::int64_t drawnWidth = text::textCellWidth(text::toUtf8(drawn));
    if (field.width > 0 && drawnWidth <= field.width) {
        const std::int64_t fill = field.width - drawnWidth + (onCharacter ? 1 : 0);
        appendRun(line, std::string(static_cast<std::size_t>(fill), ' '), kTextStyle, level);
    }
    return line;
}

}  // namespace

std::string view(const TextInput& field, ColourLevel level) {
    if (field.value.empty() && !field.placeholder.empty()) return placeholderView(field, level);
    return valueView(field, level);
}

std::string view(const TextInput& field) {
    return view(field, terminal::colourLevel());
}

}  // namespace sb::field
