// Drawing of the search field's line: the placeholder view and the value view in each echo mode,
// their styles, the cursor cell and the chosen suggestion's rest. Pure: the colour level comes in
// as a value.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "field/field_access.h"
#include "field/suggestions.h"
#include "searchbox/field/text_input.h"
#include "searchbox/style/styled_text.h"
#include "searchbox/text/cell_width.h"
#include "searchbox/text/cut_to_width.h"
#include "searchbox/text/utf8.h"

namespace searchbox::field {
namespace {

using style::ColourLevel;
using style::Style;
using style::StyleCode;

const Style kPromptStyle{};
const Style kTextStyle{};
const Style kPlaceholderStyle{"240", false};
const Style kCursorShownStyle{"", true};

// One of the line's fixed styles as a code for each colour level, its colour read on first use
// rather than on every line.
class FixedStyle {
  public:
    explicit FixedStyle(const Style& style)
        : codes_{StyleCode(style, ColourLevel::None), StyleCode(style, ColourLevel::Ansi16),
                 StyleCode(style, ColourLevel::Ansi256),
                 StyleCode(style, ColourLevel::TrueColour)} {}

    const StyleCode& at(ColourLevel level) const {
        // A value past the last level is drawn as the last, as the colour's text reads there.
        return codes_[std::min(static_cast<std::size_t>(level), codes_.size() - 1)];
    }

  private:
    std::array<StyleCode, 4> codes_;
};

// The code of one of the line's fixed styles for a level, worked out on its first use.
template <const Style& style>
const StyleCode& fixedCode(ColourLevel level) {
    static const FixedStyle codes(style);
    return codes.at(level);
}

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r';
}

// A text without its line breaks, which inline runs drop.
std::string_view withoutLineBreaks(std::string_view text, std::string& kept) {
    if (std::none_of(text.begin(), text.end(), [](char c) { return isLineBreak(c); })) return text;
    kept = text;
    std::erase_if(kept, [](char c) { return isLineBreak(c); });
    return kept;
}

// The prompt, the one run that may keep its line breaks: each of its lines is styled on its own.
void appendPrompt(std::string& line, std::string_view prompt, ColourLevel level) {
    if (!prompt.empty()) fixedCode<kPromptStyle>(level).append(line, prompt);
}

// A style as the inline runs of one line use it: each run is styled on its own (the style's start
// and the reset around it), line breaks dropped.
class RunStyle {
  public:
    explicit RunStyle(const StyleCode& code) : start_(code.start()), plain_(code.setsNothing()) {}

    void append(std::string& line, std::string_view text) const {
        std::string kept;
        text = withoutLineBreaks(text, kept);
        if (text.empty()) return;
        if (plain_) {
            line += text;
            return;
        }
        line += start_;
        line += text;
        line += StyleCode::reset();
    }

    void append(std::string& line, std::u32string_view text) const {
        append(line, text, text::isPrintableAscii(text));
    }

    // The same, told whether the text is all printable ASCII, by a caller that has asked already.
    void append(std::string& line, std::u32string_view text, bool printableAscii) const {
        if (text.empty()) return;
        // Printable ASCII, the usual value, is its own UTF-8: narrowed in a loop that the
        // compiler runs on many characters at once.
        if (printableAscii) {
            if (!plain_) line += start_;
            const std::size_t at = line.size();
            line.resize(at + text.size());
            char* const out = line.data() + at;
            for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i]);
            if (!plain_) line += StyleCode::reset();
            return;
        }
        append(line, text::toUtf8(text));
    }

    void appendSpaces(std::string& line, std::int64_t count) const {
        if (count <= 0) return;
        if (!plain_) line += start_;
        line.append(static_cast<std::size_t>(count), ' ');
        if (!plain_) line += StyleCode::reset();
    }

  private:
    std::string_view start_;  // the fixed style's, which outlives every line
    bool plain_;              // the style sets nothing: runs go in as they are
};

void appendCursor(std::string& line, std::string_view character, bool shown,
                  const RunStyle& hiddenStyle, ColourLevel level) {
    if (shown) {
        RunStyle(fixedCode<kCursorShownStyle>(level)).append(line, character);
    } else {
        hiddenStyle.append(line, character);
    }
}

// The characters of a UTF-8 setting as the line shows them: a byte that begins no character is
// U+FFFD.
class Characters {
  public:
    explicit Characters(std::string_view utf8) : utf8_(utf8) {}
    bool done() const { return pos_ >= utf8_.size(); }
    char32_t next() {
        const text::DecodedChar decoded = text::decodeUtf8(utf8_, pos_);
        pos_ += decoded.length;
        return decoded.valid ? decoded.codePoint : text::kReplacementCharacter;
    }

  private:
    std::string_view utf8_;
    std::size_t pos_ = 0;
};

std::int64_t characterCount(std::string_view utf8) {
    std::int64_t count = 0;
    for (Characters characters(utf8); !characters.done(); characters.next()) ++count;
    return count;
}

void placeholderView(std::string& line, const FieldState& field, ColourLevel level) {
    line.reserve(line.size() + field.shared->prompt.size() + field.shared->placeholder.size() +
                 static_cast<std::size_t>(std::max(field.width, 0)) + 48);
    appendPrompt(line, field.shared->prompt, level);

    const RunStyle placeholderStyle(fixedCode<kPlaceholderStyle>(level));
    Characters characters(field.shared->placeholder);
    std::string first;
    if (!characters.done()) text::appendUtf8(first, characters.next());
    appendCursor(line, first, field.cursor.shown, placeholderStyle, level);

    auto p = text::textCellWidth(field.shared->placeholder);
    std::int64_t fill = std::int64_t{field.width} - p + 1;
    if (fill < 0) {
        p = std::int64_t{field.width} + 1;
        fill = 0;
    }
    // The second up to the p-th character; with one-cell characters p counts characters too.
    const auto count = std::clamp<std::int64_t>(
        p - 1, 0, std::max<std::int64_t>(0, characterCount(field.shared->placeholder) - 1));
    std::string shown;
    for (std::int64_t i = 0; i < count; ++i) text::appendUtf8(shown, characters.next());
    placeholderStyle.append(line, shown);
    placeholderStyle.appendSpaces(line, fill);
}

// The value's runs as the echo mode shows them: as they are, or in the password mode as the
// echo character once for every cell of the run.
class Echo {
  public:
    explicit Echo(const FieldState& field) : masked_(field.echoMode == EchoMode::Password) {
        if (masked_) text::appendUtf8(mask_, field.echoCharacter);
    }

    bool masked() const { return masked_; }

    // Appends the run, a part of the drawn value, in the style; `printableAscii` tells whether
    // the whole drawn value is. Gives the cells a masked run drew; a plain run gives 0, as the
    // plain drawn part is measured whole for its fill.
    std::int64_t append(std::string& line, const RunStyle& style, std::u32string_view run,
                        bool printableAscii) const {
        if (!masked_) {
            style.append(line, run, printableAscii);
            return 0;
        }
        const std::string masked = mask(run);
        style.append(line, masked);
        return text::textCellWidth(masked);
    }

    std::string mask(std::u32string_view run) const {
        std::string out;
        const std::int64_t cells = text::textCellWidth(run);
        out.reserve(static_cast<std::size_t>(cells) * mask_.size());
        for (std::int64_t i = 0; i < cells; ++i) out += mask_;
        return out;
    }

  private:
    bool masked_;
    std::string mask_;
};

// The chosen suggestion's rest as the line has room for it after the drawn part: up to the field
// width and the cursor cell (all of it with no width), whole clusters only. The cut is made on
// the drawn part and the rest together, since a cluster may join them. Empty when the rest does
// not follow the drawn part or the mode hides the value.
std::string suggestionShown(const FieldState& field, std::u32string_view drawn,
                            std::int64_t drawnWidth) {
    if (field.echoMode != EchoMode::Normal) return {};
    if (field.window.end < static_cast<int>(field.value.size())) return {};
    const std::u32string_view rest = suggestionRest(field);
    if (rest.empty()) return {};
    if (field.width <= 0) return text::toUtf8(rest);
    if (drawnWidth > field.width) return {};
    const std::string before = text::toUtf8(drawn);
    std::string cut = text::cutToWidth(before + text::toUtf8(rest), std::int64_t{field.width} + 1);
    if (cut.size() <= before.size()) return {};
    return cut.substr(before.size());
}

// The none mode shows nothing of the value, its length included: the cursor cell stands first,
// as after an empty value, and the fill keeps the line as wide as ever.
void noneView(std::string& line, const FieldState& field, ColourLevel level) {
    appendPrompt(line, field.shared->prompt, level);
    const RunStyle textStyle(fixedCode<kTextStyle>(level));
    appendCursor(line, " ", field.cursor.shown, textStyle, level);
    if (field.width > 0) textStyle.appendSpaces(line, field.width);
}

void valueView(std::string& line, const FieldState& field, ColourLevel level) {
    if (field.echoMode == EchoMode::None) {
        noneView(line, field, level);
        return;
    }
    const int length = static_cast<int>(field.value.size());
    const int first = std::clamp(field.window.first, 0, length);
    const int end = std::clamp(field.window.end, first, length);
    const std::u32string_view drawn =
        std::u32string_view(field.value)
            .substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first));
    const auto r = static_cast<std::size_t>(std::max(field.pos - first, 0));

    line.reserve(line.size() + field.shared->prompt.size() + 4 * drawn.size() +
                 static_cast<std::size_t>(std::max(field.width, 0)) + 32);
    appendPrompt(line, field.shared->prompt, level);

    const RunStyle textStyle(fixedCode<kTextStyle>(level));
    const Echo echo(field);
    // Asked once for the whole drawn part: its runs and its width follow from it.
    const bool printableAscii = text::isPrintableAscii(drawn);
    std::int64_t maskedWidth =
        echo.append(line, textStyle, drawn.substr(0, std::min(r, drawn.size())), printableAscii);
    const bool onCharacter = r < drawn.size();
    const std::int64_t drawnWidth = printableAscii ? std::ssize(drawn) : text::textCellWidth(drawn);
    const std::string suggestion = suggestionShown(field, drawn, drawnWidth);
    const RunStyle placeholderStyle(fixedCode<kPlaceholderStyle>(level));
    if (onCharacter) {
        std::string character;
        if (echo.masked()) {
            character = echo.mask(drawn.substr(r, 1));
            maskedWidth += text::textCellWidth(character);
        } else {
            text::appendUtf8(character, drawn[r]);
        }
        appendCursor(line, character, field.cursor.shown, textStyle, level);
        maskedWidth += echo.append(line, textStyle, drawn.substr(r + 1), printableAscii);
        placeholderStyle.append(line, suggestion);
    } else if (!suggestion.empty()) {
        // The cursor cell shows the suggestion's first character; hidden, it keeps the colour.
        const std::size_t firstLength = text::decodeUtf8(suggestion, 0).length;
        appendCursor(line, std::string_view(suggestion).substr(0, firstLength), field.cursor.shown,
                     placeholderStyle, level);
        placeholderStyle.append(line, std::string_view(suggestion).substr(firstLength));
    } else {
        appendCursor(line, " ", field.cursor.shown, textStyle, level);
    }

    const std::int64_t shownWidth = echo.masked() ? maskedWidth : drawnWidth;
    if (field.width > 0 && shownWidth <= field.width) {
        std::int64_t fill = field.width - shownWidth + (onCharacter ? 1 : 0);
        if (!suggestion.empty()) {
            // The suggestion takes the cells the cursor cell and the fill had; measured with the
            // drawn part, as a cluster may join them.
            fill = std::int64_t{field.width} + 1 -
                   text::textCellWidth(text::toUtf8(drawn) + suggestion);
        }
        textStyle.appendSpaces(line, fill);
    }
}

}  // namespace

void view(std::string& line, const TextInput& input, ColourLevel level) {
    const FieldState& field = state(input);
    if (field.value.empty() && !field.shared->placeholder.empty()) {
        placeholderView(line, field, level);
        return;
    }
    valueView(line, field, level);
}

std::string view(const TextInput& input, ColourLevel level) {
    std::string line;
    view(line, input, level);
    return line;
}

}  // namespace searchbox::field
