// The search field as a user meets it in the real program under a pseudo-terminal: paste from a
// fake clipboard program, and the cursor cell blinking while idle and staying shown while moved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"

namespace sb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PtyOptions;
using test::PtySession;

constexpr int kColumns = 80;
constexpr int kRows = 24;
// The field's line sits in row 2 (index 1): 21 spaces, the border, one space, then "> ".
constexpr int kFieldRow = 1;
constexpr int kValueColumn = 21 + 1 + 1 + 2;

// What a user sees: the program's output fed through a terminal emulator.
class Screen {
  public:
    Screen() : vt_(vterm_new(kRows, kColumns)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Screen() { vterm_free(vt_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Feeds whatever the session has read since the last call.
    void update(const PtySession& session) {
        const std::string& output = session.output();
        if (output.size() > fed_) {
            vterm_input_write(vt_, output.data() + fed_, output.size() - fed_);
            fed_ = output.size();
        }
    }

    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < kColumns; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            if (cell.width == 0) continue;  // the right half of a wide character
            if (cell.chars[0] == 0) {
                text += ' ';
                continue;
            }
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) {
                append(text, cell.chars[i]);
            }
        }
        return text;
    }

    bool reverse(int r, int c) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        return cell.attrs.reverse != 0;
    }

    // The columns of the field's row drawn in reverse video.
    std::vector<int> reverseColumns() const {
        std::vector<int> columns;
        for (int c = 0; c < kColumns; ++c)
            if (reverse(kFieldRow, c)) columns.push_back(c);
        return columns;
    }

  private:
    static void append(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    VTerm* vt_;
    VTermScreen* screen_;
    std::size_t fed_ = 0;
};

// A temporary directory for fake programs, removed at the end.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "searchbox-field-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// 256 colours and no background query: screen-256color is skipped by the query.
PtyOptions fieldOptions(std::vector<std::string> extra = {}) {
    PtyOptions options;
    options.columns = kColumns;
    options.rows = kRows;
    options.environment = {"NO_COLOR",  "CLICOLOR",        "CLICOLOR_FORCE",
                           "COLORTERM", "TERM_PROGRAM",    "GOOGLE_CLOUD_SHELL",
                           "CI",        "WAYLAND_DISPLAY", "TERM=screen-256color"};
    options.environment.insert(options.environment.end(), extra.begin(), extra.end());
    return options;
}

// Reads and renders until `done` holds for the screen, or the patience runs out.
template <class Done>
bool waitForScreen(PtySession& session, Screen& screen, Done done,
                   std::chrono::milliseconds patience = PtySession::kPatience) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
        screen.update(session);
        if (done(screen)) return true;
        if (Clock::now() >= deadline) return false;
        session.readFor(20ms);
    }
}

void quit(PtySession& session) {
    session.write("\x03");
    const auto status = session.waitExit();
    EXPECT_TRUE(status && status->exited && status->code == 0);
}

TEST(FieldEndToEnd, CtrlVPastesTheClipboardWithoutItsErrorOutput) {
    TempDir bin;
    const fs::path xclip = bin.path() / "xclip";
    std::ofstream(xclip) << "#!/bin/sh\n"
                            "echo 'xclip: secret warning' >&2\n"
                            "printf 'hello world\\n'\n";
    ::chmod(xclip.c_str(), 0755);

    auto session =
        PtySession::spawn({SEARCHBOX_BINARY}, fieldOptions({"PATH=" + bin.path().string()}));
    ASSERT_TRUE(session);
    Screen screen;
    ASSERT_TRUE(waitForScreen(*session, screen, [](const Screen& s) {
        return s.row(kFieldRow).find("> Search") != std::string::npos;
    })) << session->output();

    session->write("ab");
    session->write("\x16");  // ctrl+v
    ASSERT_TRUE(waitForScreen(*session, screen, [](const Screen& s) {
        return s.row(kFieldRow).find("hello world") != std::string::npos;
    })) << screen.row(kFieldRow);

    // The line feed became a trailing space; the cursor cell after it (a reverse-video space in
    // its shown phase) and the fill keep the box 37 cells wide.
    const std::string value = "abhello world ";
    EXPECT_EQ(screen.row(kFieldRow), std::string(21, ' ') + "┃ > " + value + " " +
                                         std::string(30 - value.size(), ' ') + " ┃" +
                                         std::string(22, ' '));
    EXPECT_TRUE(waitForScreen(*session, screen, [&](const Screen& s) {
        return s.reverseColumns() ==
               std::vector<int>{kValueColumn + static_cast<int>(value.size())};
    }));

    EXPECT_EQ(session->output().find("secret warning"), std::string::npos);
    quit(*session);
    EXPECT_EQ(session->output().find("secret warning"), std::string::npos);
}

TEST(FieldEndToEnd, CtrlVWithoutAClipboardProgramChangesNothing) {
    TempDir bin;
    auto session =
        PtySession::spawn({SEARCHBOX_BINARY}, fieldOptions({"PATH=" + bin.path().string()}));
    ASSERT_TRUE(session);
    Screen screen;
    ASSERT_TRUE(waitForScreen(*session, screen, [](const Screen& s) {
        return s.row(kFieldRow).find("> Search") != std::string::npos;
    }));

    // The choice was made at start: a clipboard program that appears later is never run.
    const fs::path xclip = bin.path() / "xclip";
    std::ofstream(xclip) << "#!/bin/sh\nprintf late\n";
    ::chmod(xclip.c_str(), 0755);

    session->write("x\x16y");
    ASSERT_TRUE(waitForScreen(*session, screen, [](const Screen& s) {
        return s.row(kFieldRow).find("> xy ") != std::string::npos;
    })) << screen.row(kFieldRow);
    session->readFor(1s);
    screen.update(*session);
    EXPECT_NE(screen.row(kFieldRow).find("> xy "), std::string::npos) << screen.row(kFieldRow);
    EXPECT_EQ(session->output().find("late"), std::string::npos);
    quit(*session);
}

// The cursor's blink phase as the screen shows it: whether the cursor cell is in reverse video.
struct Sample {
    Clock::time_point at;
    bool shown;
};

TEST(FieldEndToEnd, TheIdleCursorBlinksAboutEvery530Milliseconds) {
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, fieldOptions());
    ASSERT_TRUE(session);
    Screen screen;
    ASSERT_TRUE(waitForScreen(*session, screen, [](const Screen& s) {
        return s.row(kFieldRow).find("> Search") != std::string::npos;
    }));

    // Watch the cell under the cursor (the S of the placeholder) for a while.
    std::vector<Clock::time_point> flips;
    bool shown = screen.reverse(kFieldRow, kValueColumn);
    const auto end = Clock::now() + 4s;
    while (Clock::now() < end) {
        session->readFor(10ms);
        screen.update(*session);
        const bool now = screen.reverse(kFieldRow, kValueColumn);
        if (now != shown) flips.push_back(Clock::now());
        shown = now;
        // Only ever the cursor cell is in reverse video.
        const std::vector<int> columns = screen.reverseColumns();
        EXPECT_TRUE(columns.empty() || columns == std::vector<int>{kValueColumn});
    }
    // A flip every 530 ms makes at most 8 in 4 s. A loaded machine can only delay flips or hide
    // them between two looks, never add any, so the count is bounded above; a stalled test can
    // make one observed gap look short, so the gaps are judged by their median.
    ASSERT_GE(flips.size(), 3u);
    EXPECT_LE(flips.size(), 9u);
    std::vector<long> gaps;
    for (std::size_t i = 1; i < flips.size(); ++i) {
        gaps.push_back(static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(flips[i] - flips[i - 1])
                .count()));
    }
    std::sort(gaps.begin(), gaps.end());
    const long median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 400);
    EXPECT_LE(median, 1500);
    quit(*session);
}

TEST(FieldEndToEnd, MovingTheCursorFasterThanTheBlinkKeepsItShown) {
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, fieldOptions());
    ASSERT_TRUE(session);
    Screen screen;
    ASSERT_TRUE(waitForScreen(*session, screen, [](const Screen& s) {
        return s.row(kFieldRow).find("> Search") != std::string::npos;
    }));
    session->write("abc");
    ASSERT_TRUE(waitForScreen(*session, screen, [](const Screen& s) {
        return s.row(kFieldRow).find("> abc") != std::string::npos;
    }));

    // Left and right in turn every 100 ms for 3 s; before each key the cursor must be shown,
    // unless this test itself was held up for so long that the program rightly blinked.
    int checked = 0;
    auto lastWrite = Clock::now();
    session->write("\x1b[D");
    for (int i = 0; i < 30; ++i) {
        session->readFor(100ms);
        screen.update(*session);
        const auto now = Clock::now();
        if (now - lastWrite < 300ms) {
            EXPECT_EQ(screen.reverseColumns().size(), 1u) << "key " << i;
            ++checked;
        }
        session->write(i % 2 == 0 ? "\x1b[C" : "\x1b[D");
        lastWrite = Clock::now();
    }
    EXPECT_GE(checked, 10);

    // Once the keys stop, it hides again.
    EXPECT_TRUE(waitForScreen(*session, screen,
                              [](const Screen& s) { return s.reverseColumns().empty(); }));
    quit(*session);
}

}  // namespace
}  // namespace sb
