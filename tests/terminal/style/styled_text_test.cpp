/*
 * Checks how a style becomes terminal escape sequences, first the bare colour code and then whole
 * styled text. Each table row gives one input and its four expected outputs, one per colour level,
 * and the loops walk those columns in step with kLevels. The styled cases go through a shared
 * helper that runs both the one-call form and the prepared StyleCode form, so the two cannot drift
 * apart. Exact bytes are compared, so a change in parameter order or in where the reset goes fails
 * here.
 */
#include "searchbox/style/styled_text.h"

#include <gtest/gtest.h>

#include <string>

namespace searchbox::style {
namespace {

// The order must match the columns of the tables below, since one index picks both the level and
// the expected string.
constexpr ColourLevel kLevels[] = {ColourLevel::None, ColourLevel::Ansi16, ColourLevel::Ansi256,
                                   ColourLevel::TrueColour};

// Numbers 0 to 15 keep their basic codes even at the richer levels: 0 to 7 give 30 to 37, and 8 to
// 15 give 90 to 97. From 16 on, the 256 and true colour levels both use the 38;5;n form, and only
// # text yields 38;2;r;g;b.
TEST(ForegroundCode, PerLevel) {
    struct Case {
        const char* foreground;
        const char* codes[4];  // none, 16, 256, true colour; nullptr for no colour
    };
    const Case cases[] = {
        {"0", {nullptr, "30", "30", "30"}},
        {"7", {nullptr, "37", "37", "37"}},
        {"8", {nullptr, "90", "90", "90"}},
        {"15", {nullptr, "97", "97", "97"}},
        {"16", {nullptr, "30", "38;5;16", "38;5;16"}},
        {"196", {nullptr, "91", "38;5;196", "38;5;196"}},
        {"240", {nullptr, "90", "38;5;240", "38;5;240"}},
        {"255", {nullptr, "97", "38;5;255", "38;5;255"}},
        {"0240", {nullptr, "90", "38;5;240", "38;5;240"}},
        // Not colours: empty, outside the palette, signs, spaces, words.
        {"", {nullptr, nullptr, nullptr, nullptr}},
        {"256", {nullptr, nullptr, nullptr, nullptr}},
        {"99999999999999999999", {nullptr, nullptr, nullptr, nullptr}},
        {"-1", {nullptr, nullptr, nullptr, nullptr}},
        {"+5", {nullptr, nullptr, nullptr, nullptr}},
        {" 5", {nullptr, nullptr, nullptr, nullptr}},
        {"red", {nullptr, nullptr, nullptr, nullptr}},
        // RGB text: true colour as it is, otherwise the nearest palette colour of the level.
        {"#ff0000", {nullptr, "91", "38;5;196", "38;2;255;0;0"}},
        {"#585858", {nullptr, "90", "38;5;240", "38;2;88;88;88"}},
        {"#FFffFF", {nullptr, "97", "38;5;231", "38;2;255;255;255"}},
        {"#12345", {nullptr, nullptr, nullptr, nullptr}},
        {"#12345g", {nullptr, nullptr, nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) {
            const auto got = foregroundCode(c.foreground, kLevels[i]);
            // The null case is split off first because comparing a string with a null pointer is
            // undefined.
            if (c.codes[i] == nullptr) {
                EXPECT_FALSE(got.has_value()) << '"' << c.foreground << "\" at level " << i;
            } else {
                // A missing code turns into "(none)", so it shows up as a readable mismatch
                // instead of an exception.
                EXPECT_EQ(got.value_or("(none)"), c.codes[i])
                    << '"' << c.foreground << "\" at level " << i;
            }
        }
    }
}

TEST(ForegroundCode, EveryNumberFrom16To255) {
    // Starts at 16 because lower numbers never take the extended form.
    for (int n = 16; n <= 255; ++n) {
        const std::string text = std::to_string(n);
        const std::string extended = "38;5;" + text;
        EXPECT_EQ(foregroundCode(text, ColourLevel::Ansi256).value_or(""), extended) << n;
        EXPECT_EQ(foregroundCode(text, ColourLevel::TrueColour).value_or(""), extended) << n;
        // At 16 colours a basic code: 30..37 or 90..97.
        const int code = std::stoi(foregroundCode(text, ColourLevel::Ansi16).value_or("0"));
        // The fallback "0" lies outside both ranges, so a missing code fails here rather than
        // throwing in stoi.
        EXPECT_TRUE((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) << n;
        if (n >= 232) {
            // The grey ramp, darkest first, falls into four bands. For example, 240 is past 237
            // but not past 247, so it gives 90, as in the table above.
            const int expected = n <= 237 ? 30 : n <= 247 ? 90 : n <= 253 ? 37 : 97;
            EXPECT_EQ(code, expected) << n;
        }
    }
}

// The text styled, and appended after what is there with the style's code worked out once, alike.
void expectStyled(const std::string& text, const Style& style, ColourLevel level,
                  const std::string& expected) {
    SCOPED_TRACE('"' + text + "\" at level " + std::to_string(static_cast<int>(level)));
    EXPECT_EQ(styled(text, style, level), expected);
    const StyleCode code(style, level);
    // The text already there shows that append adds to the string and does not replace it.
    std::string appended = "> ";
    code.append(appended, text);
    EXPECT_EQ(appended, "> " + expected);
    // The style must report that it sets nothing exactly when the expected output is the bare
    // text, which includes every style at level None.
    EXPECT_EQ(code.setsNothing(), expected == text);
}

// Reverse video (7) comes before the colour in one sequence, as in 7;90. Each line is closed with
// a reset before its newline and opened again after it, so the newline itself is never styled. At
// level None reverse video is dropped along with the colour.
TEST(Styled, PlaceholderCursorAndTwoLinesAtEachLevel) {
    const Style placeholder{"240", false};
    const Style cursor{"", true};
    const Style both{"240", true};
    struct Case {
        const char* text;
        Style style;
        const char* expected[4];  // none, 16, 256, true colour
    };
    const Case cases[] = {
        {"Search",
         placeholder,
         {"Search", "\x1b[90mSearch\x1b[0m", "\x1b[38;5;240mSearch\x1b[0m",
          "\x1b[38;5;240mSearch\x1b[0m"}},
        {"S", cursor, {"S", "\x1b[7mS\x1b[0m", "\x1b[7mS\x1b[0m", "\x1b[7mS\x1b[0m"}},
        {"S",
         both,
         {"S", "\x1b[7;90mS\x1b[0m", "\x1b[7;38;5;240mS\x1b[0m", "\x1b[7;38;5;240mS\x1b[0m"}},
        {"ab\ncd",
         placeholder,
         {"ab\ncd", "\x1b[90mab\x1b[0m\n\x1b[90mcd\x1b[0m",
          "\x1b[38;5;240mab\x1b[0m\n\x1b[38;5;240mcd\x1b[0m",
          "\x1b[38;5;240mab\x1b[0m\n\x1b[38;5;240mcd\x1b[0m"}},
        // A style that sets nothing writes the text as it is.
        {"ab\ncd", Style{}, {"ab\ncd", "ab\ncd", "ab\ncd", "ab\ncd"}},
        // An unreadable colour drops only the colour.
        {"x", Style{"grey", true}, {"x", "\x1b[7mx\x1b[0m", "\x1b[7mx\x1b[0m", "\x1b[7mx\x1b[0m"}},
        {"x", Style{"grey", false}, {"x", "x", "x", "x"}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) {
            expectStyled(c.text, c.style, kLevels[i], c.expected[i]);
        }
    }
}

// Text with n newlines has n + 1 lines, each wrapped: two newlines alone give three empty pairs.
TEST(Styled, EveryLineIsWrappedEvenWhenEmpty) {
    EXPECT_EQ(styled("", Style{"", true}, ColourLevel::Ansi256), "\x1b[7m\x1b[0m");
    EXPECT_EQ(styled("a\n", Style{"", true}, ColourLevel::Ansi256),
              "\x1b[7ma\x1b[0m\n\x1b[7m\x1b[0m");
    EXPECT_EQ(styled("\n\n", Style{"1", false}, ColourLevel::Ansi16),
              "\x1b[31m\x1b[0m\n\x1b[31m\x1b[0m\n\x1b[31m\x1b[0m");
    std::string appended;
    StyleCode(Style{"", true}, ColourLevel::Ansi256).append(appended, "");
    EXPECT_EQ(appended, "\x1b[7m\x1b[0m");
    appended.clear();
    // A default StyleCode sets nothing, so even the empty last line gets no sequences.
    StyleCode().append(appended, "a\n");
    EXPECT_EQ(appended, "a\n");
}

}  // namespace
}  // namespace searchbox::style
