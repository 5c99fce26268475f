/*
 * Builds the child's environment, starts it under a pseudo-terminal and judges how it ran and
 * ended. The waits for something on screen go through waitForScreen, which plays the session's
 * growing output on the caller's VtermScreen, while waitForRawMode polls the terminal's attributes
 * instead. endedAndGaveBack waits for the end before it compares anything, because attributes and
 * last bytes are final only once the child has gone. Failure texts are put together from describe
 * and lastOf.
 */
#include "support/search_session.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>
#include <thread>

#include "support/forked_run.h"
#include "support/screen_wait.h"

namespace searchbox::test {
namespace {

using namespace std::chrono_literals;

// Matches anywhere on the field's line, borders included, so a text that also occurs outside the
// value would match too early.
bool fieldHolds(const VtermScreen& screen, std::string_view text) {
    return screen.rowText(kFieldRow).find(text) != std::string::npos;
}

// A missing status, meaning the wait timed out, matches nothing. With signals {1, 15} a death by
// either passes, but an exit with status 143 does not, since it counts as exited.
bool statusAsExpected(const std::optional<ExitStatus>& status, const ExpectedEnd& expected) {
    if (!status) return false;
    if (expected.signals.empty()) return status->exited && status->code == expected.code;
    return !status->exited && std::find(expected.signals.begin(), expected.signals.end(),
                                        status->signal) != expected.signals.end();
}

std::string expectedStatus(const ExpectedEnd& expected) {
    if (expected.signals.empty()) return "exiting with " + std::to_string(expected.code);
    return "dying of " + ::testing::PrintToString(expected.signals);
}

}  // namespace

PtyOptions isolatedOptions(std::optional<std::string_view> term,
                           const std::vector<std::string>& settings) {
    PtyOptions options;
    options.columns = kColumns;
    options.rows = kRows;
    // A bare name unsets the variable, which is needed because the options still inherit the
    // environment. A term of "xterm" ends the list with "TERM=xterm"; no term ends it with "TERM",
    // which removes the inherited one.
    options.environment = {"NO_COLOR",
                           "CLICOLOR",
                           "CLICOLOR_FORCE",
                           "COLORTERM",
                           "TERM_PROGRAM",
                           "GOOGLE_CLOUD_SHELL",
                           "CI",
                           "COLORFGBG",
                           "WAYLAND_DISPLAY",
                           term ? "TERM=" + std::string(*term) : std::string("TERM")};
    // The settings must come after the names above: "COLORTERM=truecolor" then sets again what the
    // earlier "COLORTERM" has unset.
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    return options;
}

PtyOptions quietOptions(const std::vector<std::string>& settings) {
    return isolatedOptions("tmux-256color", settings);
}

std::unique_ptr<PtySession> startShown(const PtyOptions& options, VtermScreen& screen,
                                       const std::vector<std::string>& argv) {
    auto session = PtySession::spawn(argv, options);
    if (!session) {
        ADD_FAILURE() << "no pseudo-terminal";
        return nullptr;
    }
    if (!waitForField(*session, screen, "> Search")) {
        // The zero time-out asks for the status without waiting any longer, so the message tells a
        // child that hangs from one that ended early.
        ADD_FAILURE() << "the box never came (" << describe(session->waitExit(0ms))
                      << "): " << lastOf(session->output());
        return nullptr;
    }
    return session;
}

bool waitForField(PtySession& session, VtermScreen& screen, std::string_view text,
                  std::chrono::milliseconds patience) {
    return waitForScreen(
        session, screen, [text](const VtermScreen& s) { return fieldHolds(s, text); }, patience);
}

bool waitForBoxAt(PtySession& session, VtermScreen& screen, int column) {
    // U+250F is the code point that the bytes of kBoxCorner encode. columnOf gives the leftmost
    // one in the row, or -1 while none is drawn, so a later corner further right does not count.
    return waitForScreen(session, screen, [column](const VtermScreen& s) {
        return s.columnOf(0, U'\u250F') == column;
    });
}

bool endsWithWholePaint(std::string_view output) {
    const std::size_t csi = output.rfind("\x1b[");
    if (csi == std::string_view::npos || !output.ends_with(";H")) return false;
    // Cuts out what lies between the last CSI and the final ";H", two bytes on either side. For
    // "\x1b[24;H" that is 6 - 0 - 4 = 2 bytes, "24". The two markers share no byte, so the
    // subtraction cannot wrap. "\x1b[;H" leaves nothing and is refused, and "\x1b[3;5H" already
    // failed the test for the ending.
    const std::string_view rows = output.substr(csi + 2, output.size() - csi - 4);
    return !rows.empty() && rows.find_first_not_of("0123456789") == std::string_view::npos;
}

bool waitForRawMode(PtySession& session) {
    const auto deadline = PtySession::Clock::now() + PtySession::kPatience;
    while (PtySession::Clock::now() < deadline) {
        const auto attributes = session.attributes();
        if (attributes && isRaw(*attributes)) return true;
        // Serves as the pause between two looks at the attributes, and keeps reading the output
        // meanwhile so that the child cannot block on a full terminal.
        if (session.waitExit(10ms)) return false;
    }
    return false;
}

::testing::AssertionResult endedAndGaveBack(PtySession& session, const ExpectedEnd& expected) {
    // When the patience runs out the status stays empty and is reported as "still running"; the
    // checks below are made all the same, so one message holds every fault.
    const std::optional<ExitStatus> status = session.waitExit(expected.patience);
    std::string wrong;
    if (!statusAsExpected(status, expected))
        wrong += describe(status) + " instead of " + expectedStatus(expected) + "\n";
    if (const ::testing::AssertionResult given = attributesGivenBack(session); !given)
        wrong += std::string(given.message()) + "\n";
    // With the default empty afterEnd the output must stop right after kEndSequences; a single
    // further byte fails. An unset afterEnd skips the check.
    if (expected.afterEnd &&
        !session.output().ends_with(std::string(kEndSequences) + std::string(*expected.afterEnd)))
        wrong += "the end's sequences followed by " + ::testing::PrintToString(*expected.afterEnd) +
                 " are not the last bytes: " + lastOf(session.output()) + "\n";
    if (wrong.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong;
}

::testing::AssertionResult attributesGivenBack(const PtySession& session) {
    const std::optional<termios> now = session.attributes();
    const std::optional<termios> fresh = freshTerminalAttributes();
    if (!now || !fresh) return ::testing::AssertionFailure() << "the attributes cannot be read";
    // Any difference fails, not just raw mode; isRaw below only chooses the wording.
    if (sameAttributes(*now, *fresh)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << (isRaw(*now) ? "the terminal was left raw" : "the terminal was not given back");
}

std::string describe(const std::optional<ExitStatus>& status) {
    if (!status) return "still running";
    if (status->exited) return "exited with " + std::to_string(status->code);
    return "died of signal " + std::to_string(status->signal);
}

std::string lastOf(std::string_view output, std::size_t count) {
    // The min keeps the start from wrapping below zero: 10 bytes with a count of 400 start at 0,
    // 1000 bytes start at 600.
    return ::testing::PrintToString(
        std::string(output.substr(output.size() - std::min(output.size(), count))));
}

std::optional<long> peakResidentKiB(pid_t pid) {
    // If the process has gone, the file does not open, the first getline fails and the result is
    // none.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("VmHWM:")) continue;
        // 6 is the length of "VmHWM:". In "VmHWM:  5120 kB" the number starts at the 5, and
        // from_chars stops at the space before the unit. A number too large for long gives none as
        // well.
        const std::size_t digits = line.find_first_not_of(" \t", 6);
        if (digits == std::string::npos) return std::nullopt;
        long kib = 0;
        if (std::from_chars(line.data() + digits, line.data() + line.size(), kib).ec !=
            std::errc{}) {
            return std::nullopt;
        }
        return kib;
    }
    return std::nullopt;
}

}  // namespace searchbox::test
