// Painting on a real terminal emulator: whatever was painted before, painting frame B leaves the
// screen exactly as painting B alone on a fresh screen does (characters, widths, attributes,
// colours and the cursor); a frame left without its fill shows as the frame filled with spaces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "searchbox/text/cell_width.h"
#include "support/vterm_screen.h"
#include "terminal/runtime/painter.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

using test::VtermScreen;

// Rows of letters, spaces, double-width ideographs and Hangul, letters with a combining accent
// and SGR runs; every run is closed within its row, as the screen's own frames close theirs.
class FrameMaker {
  public:
    explicit FrameMaker(unsigned seed) : random_(seed) {}

    std::string frame(int maxRows, int maxCells) {
        const int rows = pick(1, maxRows);
        std::string frame;
        for (int r = 0; r < rows; ++r) {
            if (r > 0) frame += '\n';
            // Rows repeat often, so that unchanged rows get stepped over.
            if (!rowsMade_.empty() && pick(0, 2) == 0) {
                frame += rowsMade_[static_cast<std::size_t>(pick(0, int(rowsMade_.size()) - 1))];
                continue;
            }
            frame += row(pick(0, maxCells));
        }
        return frame;
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  private:
    std::string row(int cells) {
        static const char* const kWide[] = {"\xe4\xb8\x96", "\xe7\x95\x8c", "\xea\xb0\x80",
                                            "\xef\xbc\xa1"};
        static const char* const kStyles[] = {"\x1b[1m",  "\x1b[4m",  "\x1b[7m",
                                              "\x1b[31m", "\x1b[42m", "\x1b[38;5;240m"};
        std::string row;
        bool styled = false;
        int used = 0;
        while (used < cells) {
            switch (pick(0, 9)) {
                case 0:
                case 1:
                    row += kWide[pick(0, 3)];
                    used += 2;
                    break;
                case 2:
                    row += static_cast<char>('a' + pick(0, 25));
                    row += "\xcc\x81";  // combining acute accent
                    ++used;
                    break;
                case 3:
                    row += kStyles[pick(0, 5)];
                    styled = true;
                    break;
                case 4:
                    if (styled) row += "\x1b[0m";
                    styled = false;
                    break;
                case 5:
                    row += ' ';
                    ++used;
                    break;
                default:
                    row += static_cast<char>('A' + pick(0, 25));
                    ++used;
            }
        }
        if (styled) row += "\x1b[0m";
        rowsMade_.push_back(row);
        return row;
    }

    std::mt19937 random_;
    std::vector<std::string> rowsMade_;
};

TEST(PainterOnTerminal, PaintingBAfterAMatchesPaintingBAlone) {
    for (unsigned seed = 1; seed <= 5000; ++seed) {
        FrameMaker maker(seed);
        const int columnsA = maker.pick(4, 16);
        const int rowsA = maker.pick(2, 8);
        const bool resized = maker.pick(0, 3) == 0;
        const int columnsB = resized ? maker.pick(4, 16) : columnsA;
        const int rowsB = resized ? maker.pick(2, 8) : rowsA;
        const std::string a = maker.frame(rowsA + 2, columnsA + 4);
        const std::string b = maker.frame(rowsB + 2, columnsB + 4);
        // A window-size event asks for a full repaint even when the size stays.
        const bool full = resized || maker.pick(0, 7) == 0;

        VtermScreen after(columnsA, rowsA);
        const Paint first = paintFrame({}, a, {columnsA, rowsA}, true);
        after.write(first.bytes);
        after.resize(columnsB, rowsB);
        after.write(paintFrame(first.rows, b, {columnsB, rowsB}, full).bytes);

        VtermScreen alone(columnsB, rowsB);
        alone.write(paintFrame({}, b, {columnsB, rowsB}, true).bytes);

        const std::string differences = after.differences(alone);
        ASSERT_EQ(differences, "")
            << "seed " << seed << "\nA (" << columnsA << "x" << rowsA << "):\n"
            << a << "\nB (" << columnsB << "x" << rowsB << "):\n"
            << b;
    }
}

// The frame as the screen model makes it for an ordinary window: each row narrower than the
// window made up with spaces, and rows of spaces down to the window's height.
std::string filledToWindow(const std::string& frame, int columns, int rows) {
    std::string filled;
    int made = 0;
    for (const std::string& row : splitRows(frame)) {
        if (made++ > 0) filled += '\n';
        filled += row;
        const auto width = static_cast<int>(text::textCellWidth(row));
        if (width < columns) filled.append(static_cast<std::size_t>(columns - width), ' ');
    }
    for (; made < rows; ++made)
        filled += '\n' + std::string(static_cast<std::size_t>(columns), ' ');
    return filled;
}

// The cells that look different on the two screens; an erased cell and a written space look the
// same. The cursor is left out: it is hidden while the program runs.
std::string differentLooks(const VtermScreen& a, const VtermScreen& b) {
    // The right half of a double-width character, whose other fields libvterm leaves as they were.
    constexpr std::uint32_t kRightHalf = 0xFFFFFFFF;
    const auto sameLook = [](VTermScreenCell x, VTermScreenCell y) {
        if (x.chars[0] == kRightHalf || y.chars[0] == kRightHalf) return x.chars[0] == y.chars[0];
        if (x.chars[0] == 0) x.chars[0] = ' ';
        if (y.chars[0] == 0) y.chars[0] = ' ';
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && (x.chars[i] || y.chars[i]); ++i)
            if (x.chars[i] != y.chars[i]) return false;
        return x.width == y.width && x.attrs.bold == y.attrs.bold &&
               x.attrs.underline == y.attrs.underline && x.attrs.reverse == y.attrs.reverse &&
               vterm_color_is_equal(&x.fg, &y.fg) && vterm_color_is_equal(&x.bg, &y.bg);
    };
    std::string out;
    for (int r = 0; r < a.rows(); ++r)
        for (int c = 0; c < a.columns(); ++c)
            if (!sameLook(a.cell(r, c), b.cell(r, c)))
                out += "row " + std::to_string(r) + " column " + std::to_string(c) + "\n";
    return out;
}

// A window too large to fill gets a frame without the spaces to the right of its rows and
// without the rows below them: painted in full, as after the resize that made the window, over
// whatever the screen held, known to the painter or not, it must show what the frame filled
// with spaces would. (The cursor, hidden, ends on a different row.)
TEST(PainterOnTerminal, AFrameLeftUnfilledShowsAsTheFilledFrame) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        FrameMaker maker(seed);
        const int columnsA = maker.pick(4, 16);
        const int rowsA = maker.pick(2, 8);
        const int columnsB = maker.pick(0, 1) == 0 ? columnsA : maker.pick(4, 16);
        const int rowsB = maker.pick(2, 8);
        const std::string a = maker.frame(rowsA + 2, columnsA + 4);
        const std::string b = maker.frame(rowsB, columnsB);
        // The screen may hold what the painter never painted, such as the rows a terminal keeps
        // through a resize or a screen used by others while the program was stopped.
        const bool known = maker.pick(0, 1) == 0;

        VtermScreen after(columnsA, rowsA);
        const Paint first = paintFrame({}, a, {columnsA, rowsA}, true);
        after.write(first.bytes);
        after.resize(columnsB, rowsB);
        const std::vector<std::string> last = known ? first.rows : std::vector<std::string>{};
        after.write(paintFrame(last, b, {columnsB, rowsB}, true).bytes);

        VtermScreen filled(columnsB, rowsB);
        filled.write(
            paintFrame({}, filledToWindow(b, columnsB, rowsB), {columnsB, rowsB}, true).bytes);

        const std::string differences = differentLooks(after, filled);
        ASSERT_EQ(differences, "")
            << "seed " << seed << "\nA (" << columnsA << "x" << rowsA << "):\n"
            << a << "\nB (" << columnsB << "x" << rowsB << "):\n"
            << b;
    }
}

}  // namespace
}  // namespace searchbox::runtime
