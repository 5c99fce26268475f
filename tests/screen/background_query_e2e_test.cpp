// The background query as a user meets it in the real program under a pseudo-terminal that does
// not answer by itself: a signal during the wait leaves the terminal as it was, and a hostile
// reply is swallowed instead of being typed into the field.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/forked_run.h"
#include "support/pty_session.h"
#include "support/search_session.h"
#include "support/vterm_screen.h"
#include "terminal/style/ending_signals.h"

namespace searchbox {
namespace {

using test::kColumns;
using test::kFieldRow;
using test::kRows;
using test::PtyOptions;
using test::PtySession;
using test::VtermScreen;
using test::waitForField;

constexpr std::string_view kRequest = "\x1b]11;?\x1b\\\x1b[6n";

// A terminal type that the query asks, with nothing of the test's environment leaking in.
std::unique_ptr<PtySession> startAsked() {
    PtyOptions options = test::isolatedOptions("xterm-256color");
    options.answerQueries = false;
    return PtySession::spawn({SEARCHBOX_BINARY}, options);
}

TEST(BackgroundQueryEndToEnd, SignalDuringTheWaitEndsWithTheTerminalAsItWas) {
    const std::optional<termios> fresh = test::freshTerminalAttributes();
    ASSERT_TRUE(fresh);
    test::noCoreFiles();
    for (const test::EndingSignal& ending : test::kEndingSignals) {
        SCOPED_TRACE(ending.name);
        auto session = startAsked();
        ASSERT_TRUE(session);
        // The request is written once echo and canonical input are off and the signals are
        // guarded: from here until the replies are read the terminal is changed.
        ASSERT_TRUE(session->waitFor(kRequest));
        ASSERT_TRUE(test::waitUntilAsleep(session->pid()));
        test::deliver(*session, ending);
        test::expectEndedBy(*session, ending, *fresh);
        // The runner never started: the query was all the program did.
        EXPECT_EQ(session->output().find("\x1b[?1049h"), std::string::npos);
    }
}

TEST(BackgroundQueryEndToEnd, HostileReplyIsNotTyped) {
    auto session = startAsked();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor(kRequest));
    // A malformed colour reply holding a screen clear, a window title and, at its end, the
    // paste start marker; then the position reply, as a terminal answers in order.
    session->write(
        "\x1b]11;rgb:zz\x1b[2J\x1b]0;owned\x07"
        "typed?" +
        std::string(2000, 'x') + "\x1b[200~" + "\x1b[1;1R");

    VtermScreen screen(kColumns, kRows);
    ASSERT_TRUE(waitForField(*session, screen, "> Search")) << screen.rowText(kFieldRow);
    // Keys come in order: "ab" shows at the start of the field only if nothing of the reply
    // went in before it, and only outside a paste.
    session->write("ab");
    ASSERT_TRUE(waitForField(*session, screen, "> ab ")) << screen.rowText(kFieldRow);

    // Not inside a paste: q quits.
    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
    EXPECT_EQ(session->output().find("owned"), std::string::npos);
    EXPECT_EQ(session->output().find("typed?"), std::string::npos);
}

}  // namespace
}  // namespace searchbox
