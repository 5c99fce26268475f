// Painting on a real terminal emulator: whatever was painted before, painting frame B leaves the
// screen exactly as painting B alone on a fresh screen does (characters, widths, attributes,
// colours and the cursor).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/vterm_screen.h"
#include "terminal/runtime/painter.h"

namespace searchbox::terminal {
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

}  // namespace
}  // namespace searchbox::terminal
