/*
 * Turns the bytes of a terminal's screen dump into rows of plain text plus the place where reverse
 * video first begins, and then looks for a search box in those rows. parseScreenDump makes one
 * pass over the dump and hands SGR parameters to applySgr, whose state carries over from row to
 * row. The resulting Screen feeds findBox, which takes the cursor from reverseStart, and describe.
 * Offsets count bytes of UTF-8, so they fit substr and insert directly. wholeScreen stands apart:
 * it pads or cuts plain text and interprets no escapes.
 */
#include "emulator/screen_dump.h"

#include <algorithm>

namespace searchbox::test {
namespace {

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kVertical = "┃";
constexpr std::string_view kTopLeft = "┏";
constexpr std::string_view kPrompt = " > ";
// xterm writes U+FFFF for the second cell of a wide character.
constexpr std::string_view kSecondCell = "\xef\xbf\xbf";

// Applies the parameters of one SGR sequence to the reverse-video state.
bool applySgr(std::string_view parameters, bool reverse) {
    if (parameters.empty()) return false;
    std::size_t start = 0;
    // The loop also runs with start equal to the size, so an empty last parameter counts as 0:
    // "7;" gives "7" and then "", which leaves reverse video off. Parameters apply in order, so
    // "0;7" leaves it on.
    while (start <= parameters.size()) {
        std::size_t end = parameters.find(';', start);
        if (end == std::string_view::npos) end = parameters.size();
        const std::string_view number = parameters.substr(start, end - start);
        if (number.empty() || number == "0" || number == "27") reverse = false;
        if (number == "7") reverse = true;
        start = end + 1;
    }
    return reverse;
}

std::string_view trimLeft(std::string_view text) {
    while (text.starts_with(' ')) text.remove_prefix(1);
    return text;
}

}  // namespace

std::string Screen::describe() const {
    std::string out;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::string text = rows[row];
        if (reverseStart && reverseStart->row == row) text.insert(reverseStart->offset, "|");
        out += text + "\n";
    }
    return out;
}

std::string wholeScreen(std::string_view printed, std::size_t rows) {
    std::string screen;
    std::size_t start = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        if (start < printed.size()) {
            const std::size_t end = std::min(printed.find('\n', start), printed.size());
            screen.append(printed.substr(start, end - start));
            // When no LF follows, end is the size and start moves past it, so the remaining rows
            // are blank: "a\nb" at 3 rows gives "a\nb\n\n".
            start = end + 1;
        }
        screen += '\n';
    }
    return screen;
}

Screen parseScreenDump(std::string_view dump) {
    Screen screen;
    std::string row;
    bool reverse = false;
    const auto endRow = [&] {
        while (row.ends_with(' ')) row.pop_back();
        screen.rows.push_back(row);
        row.clear();
    };
    for (std::size_t i = 0; i < dump.size();) {
        const char c = dump[i];
        if (c == '\n') {
            endRow();
            ++i;
        } else if (c == '\r') {
            ++i;
        } else if (dump.substr(i).starts_with(kSecondCell)) {
            i += kSecondCell.size();
        } else if (dump.substr(i).starts_with(kEsc)) {
            if (i + 1 < dump.size() && dump[i + 1] == '[') {
                // The sequence runs up to its final byte, 0x40 to 0x7e. If the dump ends first,
                // end stays at the size and the outer loop stops.
                std::size_t end = i + 2;
                while (end < dump.size() && (dump[end] < 0x40 || dump[end] > 0x7e)) ++end;
                if (end < dump.size() && dump[end] == 'm') {
                    const bool was = reverse;
                    reverse = applySgr(dump.substr(i + 2, end - i - 2), reverse);
                    // The row being built is not pushed until its LF, so rows.size() is already
                    // its index.
                    if (reverse && !was && !screen.reverseStart)
                        screen.reverseStart = Screen::Position{screen.rows.size(), row.size()};
                }
                i = end + 1;
            } else {
                i += 3;  // ESC # 5 and the like: two bytes after the ESC
            }
        } else {
            row += c;
            ++i;
        }
    }
    if (!row.empty()) endRow();
    // A reverse cell that holds a space at the end of its row was trimmed with the spaces.
    if (screen.reverseStart) {
        std::string& text = screen.rows[screen.reverseStart->row];
        if (text.size() < screen.reverseStart->offset)
            text.append(screen.reverseStart->offset - text.size(), ' ');
    }
    return screen;
}

std::optional<BoxView> findBox(const Screen& screen) {
    // A box needs three rows, so top stops two short of the end.
    for (std::size_t top = 0; top + 2 < screen.rows.size(); ++top) {
        if (!trimLeft(screen.rows[top]).starts_with(kTopLeft)) continue;
        const std::string& field = screen.rows[top + 1];
        if (!trimLeft(field).starts_with(kVertical)) continue;
        BoxView box{top, screen.rows[top], field, screen.rows[top + 2], std::nullopt, std::nullopt};
        const std::size_t left = field.find(kVertical) + kVertical.size();
        const std::size_t right = field.rfind(kVertical);
        // With a single border, rfind finds the same one as find, right is less than left, and
        // value stays empty. In "┃ > ab ┃" the border takes 3 bytes, so left is 3, start is 6 and
        // right is 9.
        if (right > left && std::string_view(field).substr(left).starts_with(kPrompt)) {
            const std::size_t start = left + kPrompt.size();
            std::string value = field.substr(start, right > start ? right - start : 0);
            while (value.ends_with(' ')) value.pop_back();
            box.value = value;
            // An offset before start would make the subtraction below wrap round.
            if (screen.reverseStart && screen.reverseStart->row == top + 1 &&
                screen.reverseStart->offset >= start)
                box.beforeCursor = field.substr(start, screen.reverseStart->offset - start);
        }
        return box;
    }
    return std::nullopt;
}

}  // namespace searchbox::test
