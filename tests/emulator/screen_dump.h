// What a terminal emulator shows, read back from its own screen dump (xterm's print-immediate
// file, the urxvt screen-dump extension, st's printed screen): the text of each row and where
// the first reverse-video cell starts. Pure parsing; reads no file and starts nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace searchbox::test {

struct Screen {
    // One entry per row: UTF-8 text, SGR sequences and trailing spaces removed.
    std::vector<std::string> rows;
    // The first reverse-video cell in reading order: its row and the byte offset in that row's
    // text. xterm's dump marks where reverse video begins but not where it ends, so nothing past
    // the start is kept.
    struct Position {
        std::size_t row = 0;
        std::size_t offset = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    std::optional<Position> reverseStart;

    // The rows one per line, with "|" before the first reverse-video cell, for failure messages.
    std::string describe() const;
};

// Parses a dump: rows end with LF (a CR before it is dropped); "ESC # digit" (line size) and the
// U+FFFF that stands for the second cell of a wide character are dropped; SGR sequences switch
// reverse video on (7) and off (0, 27); other escape sequences are dropped.
Screen parseScreenDump(std::string_view dump);

// The screen as a program printed it (kitty's get-text, VTE's text), made `rows` rows: those it
// left out at the bottom, as kitty 0.41 leaves out trailing blank rows (0.26 printed them), are
// blank; rows past `rows` are dropped. Each row ends with LF.
std::string wholeScreen(std::string_view printed, std::size_t rows);

// The search box as the screen shows it: the row of the field between its two borders.
struct BoxView {
    std::size_t top = 0;  // the row of the top border
    std::string topRow, fieldRow, bottomRow;
    // The field's text: what stands between "┃ > " and the right border, trailing spaces
    // dropped; nullopt when the row does not hold the prompt.
    std::optional<std::string> value;
    // The text of the field before the first reverse-video cell, when it is on the field's row.
    std::optional<std::string> beforeCursor;
};

// The first box on the screen (a row that starts with "┏" once leading spaces are dropped, with
// a row below that starts with "┃"); nullopt when there is none.
std::optional<BoxView> findBox(const Screen& screen);

}  // namespace searchbox::test
