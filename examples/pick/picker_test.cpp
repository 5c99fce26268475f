// The picker's model driven with messages as the runner hands them over, without a terminal: the
// field's row within the window whatever the count grows to, lines shown safely and cut, the
// rows the window leaves, and the keys that end it. Exits with status 1 after reporting the
// failed checks.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <searchbox/core/window_size.h>
#include <searchbox/input/key_event.h>
#include <searchbox/text/cell_width.h>

#include "picker.h"

namespace {

namespace sb = searchbox;

// The only state the tests share: CHECK adds to it, and main turns it into the exit status.
int failures = 0;

// Reports a failed check and carries on, so code after it must still cope with the value that
// failed. A format string has to follow the condition; it and its arguments are evaluated only on
// failure.
#define CHECK(condition, ...)                                                    \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                   \
            std::fprintf(stderr, "\n");                                          \
            ++failures;                                                          \
        }                                                                        \
    } while (false)

// The piece after the last newline is pushed even when empty, so a frame with n newlines gives n +
// 1 rows and front() and back() have a row to return. Row 0 is the field's.
std::vector<std::string> rowsOf(const pick::Picker& picker) {
    std::vector<std::string> rows;
    const std::string frame = picker.View();
    std::size_t from = 0;
    for (std::size_t lf = frame.find('\n'); lf != std::string::npos; lf = frame.find('\n', from)) {
        rows.push_back(frame.substr(from, lf - from));
        from = lf + 1;
    }
    rows.push_back(frame.substr(from));
    return rows;
}

// Drops the command Update returns, so no blink or quit runs; a test that needs the command calls
// Update itself.
void send(pick::Picker& picker, const sb::core::Msg& msg) {
    (void)picker.Update(msg);
}

// Each call has its own splitter, so no unfinished line carries over to the next call. finish() is
// asked only when feed() gives no chunk, and one of the two must give one, since the result is
// dereferenced unchecked. Callers end their text with a newline.
void sendLines(pick::Picker& picker, std::string_view lines) {
    pick::LineSplitter splitter;
    auto chunk = splitter.feed(lines);
    if (!chunk) chunk = splitter.finish();
    send(picker, pick::LinesRead{std::make_shared<pick::LineChunk>(std::move(*chunk))});
}

void sendKey(pick::Picker& picker, sb::input::KeyKind kind, std::string text = "") {
    send(picker, sb::input::KeyEvent{kind, std::move(text), false, false});
}

// The size comparison comes first because the subtraction is unsigned: with a longer tail it would
// wrap and substr would throw.
bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Regression: lines that made the count one digit longer left the field as wide as before, so
// the row ran past the window and the count's last digit was cut until the next key or blink.
void countGrowingByLinesStaysOnTheRow() {
    for (const int width : {80, 24}) {
        pick::Picker picker = pick::Picker::start(sb::style::ColourLevel::Ansi256);
        send(picker, sb::core::WindowSizeMsg{width, 24});
        std::string count;
        for (int lines = 1; lines <= 1000; lines *= 10) {
            // The lines still to add to reach the total: 1, then 9, 90 and 900, so each batch
            // makes the count one digit longer on both sides of the slash.
            const int more = lines - (lines / 10 == 0 ? 0 : lines / 10);
            std::string batch;
            for (int i = 0; i < more; ++i) batch += "a line\n";
            sendLines(picker, batch);
            // Drawn straight after the batch, with no key or blink between, so only the refit on
            // LinesRead can have made room. At width 24 and 1000 lines, prompt 2, value 11, cursor
            // 1, space 1 and count 9 make 24.
            const std::string row = rowsOf(picker).front();
            count = std::to_string(lines) + "/" + std::to_string(lines);
            CHECK(searchbox::text::textCellWidth(row) == width && endsWith(row, count),
                  "width %d, %d lines: the field's row is %lld cells: %s", width, lines,
                  static_cast<long long>(searchbox::text::textCellWidth(row)), row.c_str());
        }
    }
}

void linesShownSafelyAndCut() {
    pick::Picker picker = pick::Picker::start(sb::style::ColourLevel::None);
    send(picker, sb::core::WindowSizeMsg{20, 24});
    // The literal is broken after \x9b because a hex escape takes every hex digit that follows and
    // would swallow the 2. The bytes C2 A0 lie just past the C1 range, so they stay.
    sendLines(picker,
              "tab\there\n"
              "esc\x1b[31mred\x7f\n"
              "c1 \xc2\x9b"
              "2J and \xc2\xa0kept\n"
              "a line much longer than the window is wide\n"
              "wide 漢字漢字漢字漢字漢字\n");
    // Of 20 cells the marker takes two, leaving 18: "a line much longer" fills them exactly, while
    // the wide line stops at 17 because another two-cell character would need 19.
    const std::vector<std::string> expected = {
        "> tab?here",           "  esc?[31mred?",      "  c1 ?2J and \xc2\xa0kept",
        "  a line much longer", "  wide 漢字漢字漢字",
    };
    const auto rows = rowsOf(picker);
    CHECK(rows.size() == 6, "%zu rows", rows.size());
    // Bounded by both sizes, as a wrong row count above does not stop the test.
    for (std::size_t i = 0; i < expected.size() && i + 1 < rows.size(); ++i)
        CHECK(rows[i + 1] == expected[i], "row %zu: '%s'", i + 1, rows[i + 1].c_str());
}

void rowsTheWindowLeaves() {
    pick::Picker picker = pick::Picker::start(sb::style::ColourLevel::None);
    std::string lines;
    for (int i = 0; i < 30; ++i) lines += "item " + std::to_string(i) + "\n";
    sendLines(picker, lines);
    send(picker, sb::core::WindowSizeMsg{40, 24});
    CHECK(rowsOf(picker).size() == 11, "the field and ten lines: %zu", rowsOf(picker).size());
    // Five rows leave four for the list, so six steps down from item 0 pass its last row and the
    // list has to scroll to keep item 6 in view.
    send(picker, sb::core::WindowSizeMsg{40, 5});
    for (int i = 0; i < 6; ++i) sendKey(picker, sb::input::KeyKind::Down);
    const auto rows = rowsOf(picker);
    CHECK(rows.size() == 5 && rows.back() == "> item 6",
          "a window of five rows keeps the field and four lines, the selection on them: %zu rows, "
          "last '%s'",
          rows.size(), rows.back().c_str());
}

void keysThatEnd() {
    struct Case {
        const char* typed;
        int downs;
        sb::input::KeyKind key;
        bool ends;
        std::string printed;
        int status;
    };
    // "AN" finds banana and cantaloupe whatever the case, and one step down picks the second.
    // Enter with no match ends like Esc: nothing printed, status 1. For Tab the last two values
    // are not compared.
    const std::vector<Case> cases = {
        {"", 0, sb::input::KeyKind::Enter, true, "Apple\n", 0},
        {"AN", 1, sb::input::KeyKind::Enter, true, "cantaloupe\n", 0},
        {"an", 0, sb::input::KeyKind::Esc, true, "", 1},
        {"an", 0, sb::input::KeyKind::CtrlC, true, "", 1},
        {"kiwi", 0, sb::input::KeyKind::Enter, true, "", 1},
        {"", 0, sb::input::KeyKind::Tab, false, "", 0},
    };
    for (const auto& c : cases) {
        pick::Picker picker = pick::Picker::start(sb::style::ColourLevel::None);
        send(picker, sb::core::WindowSizeMsg{80, 24});
        sendLines(picker, "Apple\nbanana\ncantaloupe\n");
        if (*c.typed != '\0') sendKey(picker, sb::input::KeyKind::Text, c.typed);
        for (int i = 0; i < c.downs; ++i) sendKey(picker, sb::input::KeyKind::Down);
        // Called directly, not through send, because the returned command is checked below.
        const sb::core::Cmd command = picker.Update(sb::input::KeyEvent{c.key, "", false, false});
        CHECK(picker.ending.has_value() == c.ends, "typed '%s': ends %d", c.typed,
              picker.ending.has_value());
        // Leaves before ending is dereferenced; if it is missing where expected, the check above
        // has already counted that.
        if (!c.ends || !picker.ending) continue;
        CHECK(static_cast<bool>(command), "typed '%s': the ending key quits", c.typed);
        CHECK(picker.ending->printed == c.printed && picker.ending->status == c.status,
              "typed '%s': printed '%s', status %d", c.typed, picker.ending->printed.c_str(),
              picker.ending->status);
    }
}

}  // namespace

int main() {
    countGrowingByLinesStaysOnTheRow();
    linesShownSafelyAndCut();
    rowsTheWindowLeaves();
    keysThatEnd();
    // A fixed 1, not the count: where a status keeps only its low eight bits, 256 failures would
    // read as success.
    if (failures > 0) return 1;
    std::puts("picker_test: all checks passed");
    return 0;
}
