// The colour level and the background query as a user meets them: the real program under a
// pseudo-terminal of 80x24, with the colour variables set per case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/search_session.h"

namespace searchbox {
namespace {

using namespace std::chrono_literals;
using test::PtyOptions;
using test::PtySession;

constexpr std::string_view kQuery = "\x1b]11;?\x1b\\\x1b[6n";

bool hasSgr(const std::string& bytes) {
    static const std::regex sgr("\x1b\\[[0-9;]*m");
    return std::regex_search(bytes, sgr);
}

// The first bytes of a terminal's output, control characters made visible.
std::string printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes.substr(0, 400)) {
        if (c == 0x1b) {
            out += "\\e";
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Starts the program, waits until the placeholder is on the screen, quits with "q" and returns
// everything the terminal received.
std::string placeholderRun(const PtyOptions& options) {
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
    if (!session) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    // The cursor sits on the "S"; the rest of the placeholder is one run.
    EXPECT_TRUE(session->waitFor("earch")) << printable(session->output());
    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
    return session->output();
}

TEST(ColourEndToEnd, PlaceholderColourPerEnvironment) {
    struct Case {
        std::vector<std::string> settings;
        const char* placeholderStart;  // nullptr: no SGR sequence at all
        bool query;                    // the background query is written first
    };
    const Case cases[] = {
        {{"TERM=xterm-256color"}, "\x1b[38;5;240m", true},
        {{"TERM=xterm"}, "\x1b[90m", true},
        // Palette numbers are never turned into RGB, even at true colour.
        {{"TERM=xterm", "COLORTERM=truecolor"}, "\x1b[38;5;240m", true},
        {{"TERM=xterm-256color", "NO_COLOR=1"}, nullptr, true},
        {{"TERM=dumb"}, nullptr, false},
        {{"TERM=xterm-256color", "CI=1"}, nullptr, false},
        {{"TERM=xterm-256color", "CI=1", "CLICOLOR_FORCE=1"}, "\x1b[90m", false},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const auto& s : c.settings) name += s + " ";
        SCOPED_TRACE(name);
        // TERM stays unset unless the case sets it.
        const std::string output = placeholderRun(test::isolatedOptions(std::nullopt, c.settings));
        if (c.placeholderStart != nullptr) {
            EXPECT_NE(output.find(std::string(c.placeholderStart) + "earch"), std::string::npos)
                << printable(output);
        } else {
            EXPECT_FALSE(hasSgr(output)) << printable(output);
        }
        if (c.query) {
            EXPECT_TRUE(output.starts_with(kQuery)) << printable(output.substr(0, 40));
        } else {
            EXPECT_EQ(output.find("\x1b]11;"), std::string::npos) << printable(output);
        }
    }
}

TEST(ColourEndToEnd, StandardOutputToAFileSendsNoQuery) {
    char path[] = "/tmp/searchbox_colour_e2e_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);

    PtyOptions options = test::isolatedOptions("xterm-256color");
    options.stdoutFile = path;
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
    ASSERT_TRUE(session);
    // Without a terminal on standard output no size is queried, so the screen stays at
    // "loading..."; quitting still works.
    session->readFor(500ms);
    session->write("q");
    // The end's sequences went to the file.
    EXPECT_TRUE(test::endedAndGaveBack(*session, {.afterEnd = std::nullopt}));

    std::ifstream file(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), {});
    std::remove(path);
    EXPECT_EQ(session->output().find("\x1b]11;"), std::string::npos)
        << printable(session->output());
    EXPECT_EQ(written.find("\x1b]11;"), std::string::npos) << printable(written);
    EXPECT_EQ(written.find("\x1b[6n"), std::string::npos) << printable(written);
    EXPECT_NE(written.find("loading..."), std::string::npos) << printable(written);
}

TEST(ColourEndToEnd, SilentTerminalDelaysTheStartByTheWait) {
    PtyOptions options = test::isolatedOptions("xterm-256color");
    options.answerQueries = false;
    const auto start = std::chrono::steady_clock::now();
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
    ASSERT_TRUE(session);
    // The runner's first act on the terminal, entering the alternate screen, waits for the query.
    ASSERT_TRUE(session->waitFor("\x1b[?1049h", 30s)) << printable(session->output());
    // Only a lower bound: the wait for the first reply byte is 5 seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 4500ms);
    EXPECT_TRUE(session->output().starts_with(kQuery));
    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

}  // namespace
}  // namespace searchbox
