// The search field as a user meets it in the real program under a pseudo-terminal: paste from a
// fake clipboard program, and the cursor cell blinking while idle and staying shown while moved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"
#include "support/screen_wait.h"
#include "support/search_session.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::kColumns;
using test::kFieldRow;
using test::kRows;
using test::kValueColumn;
using test::PtyOptions;
using test::PtySession;
using test::startShown;
using test::TempDir;
using test::VtermScreen;
using test::waitForField;
using test::waitForScreen;

// 256 colours and no background query: screen-256color is skipped by the query.
PtyOptions fieldOptions(const std::vector<std::string>& extra = {}) {
    return test::isolatedOptions("screen-256color", extra);
}

void quit(PtySession& session) {
    session.write("\x03");
    EXPECT_TRUE(test::endedAndGaveBack(session));
}

TEST(FieldEndToEnd, CtrlVPastesTheClipboardWithoutItsErrorOutput) {
    TempDir bin;
    const fs::path xclip = bin.path() / "xclip";
    std::ofstream(xclip) << "#!/bin/sh\n"
                            "echo 'xclip: secret warning' >&2\n"
                            "printf 'hello world\\n'\n";
    ::chmod(xclip.c_str(), 0755);

    VtermScreen screen(kColumns, kRows);
    auto session = startShown(fieldOptions({"PATH=" + bin.path().string()}), screen);
    ASSERT_TRUE(session);

    session->write("ab");
    session->write("\x16");  // ctrl+v
    ASSERT_TRUE(waitForField(*session, screen, "hello world")) << screen.rowText(kFieldRow);

    // The line feed became a trailing space; the cursor cell after it (a reverse-video space in
    // its shown phase) and the fill keep the box 37 cells wide.
    const std::string value = "abhello world ";
    EXPECT_EQ(screen.rowText(kFieldRow), std::string(21, ' ') + "┃ > " + value + " " +
                                             std::string(30 - value.size(), ' ') + " ┃" +
                                             std::string(22, ' '));
    EXPECT_TRUE(waitForScreen(*session, screen, [&](const VtermScreen& s) {
        return s.reverseColumns(kFieldRow) ==
               std::vector<int>{kValueColumn + static_cast<int>(value.size())};
    }));

    EXPECT_EQ(session->output().find("secret warning"), std::string::npos);
    quit(*session);
    EXPECT_EQ(session->output().find("secret warning"), std::string::npos);
}

TEST(FieldEndToEnd, CtrlVWithoutAClipboardProgramChangesNothing) {
    TempDir bin;
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(fieldOptions({"PATH=" + bin.path().string()}), screen);
    ASSERT_TRUE(session);

    // The choice was made at start: a clipboard program that appears later is never run.
    const fs::path xclip = bin.path() / "xclip";
    std::ofstream(xclip) << "#!/bin/sh\nprintf late\n";
    ::chmod(xclip.c_str(), 0755);

    session->write("x\x16y");
    ASSERT_TRUE(waitForField(*session, screen, "> xy ")) << screen.rowText(kFieldRow);
    session->readFor(1s);
    screen.play(session->output());
    EXPECT_NE(screen.rowText(kFieldRow).find("> xy "), std::string::npos)
        << screen.rowText(kFieldRow);
    EXPECT_EQ(session->output().find("late"), std::string::npos);
    quit(*session);
}

// The cursor's blink phase as the screen shows it: whether the cursor cell is in reverse video.
struct Sample {
    Clock::time_point at;
    bool shown;
};

TEST(FieldEndToEnd, TheIdleCursorBlinksAboutEvery530Milliseconds) {
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(fieldOptions(), screen);
    ASSERT_TRUE(session);

    // Watch the cell under the cursor (the S of the placeholder) for a while.
    std::vector<Clock::time_point> flips;
    bool shown = screen.reverse(kFieldRow, kValueColumn);
    const auto end = Clock::now() + 4s;
    while (Clock::now() < end) {
        session->readFor(10ms);
        screen.play(session->output());
        const bool now = screen.reverse(kFieldRow, kValueColumn);
        if (now != shown) flips.push_back(Clock::now());
        shown = now;
        // Only ever the cursor cell is in reverse video.
        const std::vector<int> columns = screen.reverseColumns(kFieldRow);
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
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(fieldOptions(), screen);
    ASSERT_TRUE(session);
    session->write("abc");
    ASSERT_TRUE(waitForField(*session, screen, "> abc"));

    // Left and right in turn every 100 ms for 3 s; before each key the cursor must be shown,
    // unless this test itself was held up for so long that the program rightly blinked.
    int checked = 0;
    auto lastWrite = Clock::now();
    session->write("\x1b[D");
    for (int i = 0; i < 30; ++i) {
        session->readFor(100ms);
        screen.play(session->output());
        const auto now = Clock::now();
        if (now - lastWrite < 300ms) {
            EXPECT_EQ(screen.reverseColumns(kFieldRow).size(), 1u) << "key " << i;
            ++checked;
        }
        session->write(i % 2 == 0 ? "\x1b[C" : "\x1b[D");
        lastWrite = Clock::now();
    }
    EXPECT_GE(checked, 10);

    // Once the keys stop, it hides again.
    EXPECT_TRUE(waitForScreen(*session, screen, [](const VtermScreen& s) {
        return s.reverseColumns(kFieldRow).empty();
    }));
    quit(*session);
}

}  // namespace
}  // namespace searchbox
