// The background query as a user meets it in the real program under a pseudo-terminal that
// answers late or never: a signal during the wait leaves the terminal as it was, also under an
// interactive dash's `timeout`; a hostile reply is swallowed instead of being typed into the
// field; keys typed during the wait reach the field in order; a terminal that trickles bytes does
// not hold the start; and under bash's job control, Ctrl+Z during the wait gives the terminal
// back, and fg (after a bg or not) takes it again quiet, so that a late answer is neither echoed
// nor typed.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kRequest = "\x1b]11;?\x1b\\\x1b[6n";
// A terminal's whole answer: a black background, then the cursor position.
constexpr std::string_view kAnswer = "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[1;1R";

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
    for (const test::EndingSignal& ending : test::endingSignals()) {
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

// The field's value as the screen shows it, up to the box's right edge, without trailing spaces.
std::string fieldValue(const VtermScreen& screen) {
    constexpr std::string_view kLead = "\u2503 > ";
    const std::string row = screen.rowText(kFieldRow);
    const std::size_t lead = row.find(kLead);
    if (lead == std::string::npos) return "";
    const std::string value = row.substr(lead + kLead.size(), 30);
    return value.substr(0, value.find_last_not_of(' ') + 1);
}

TEST(BackgroundQueryEndToEnd, KeysTypedDuringTheWaitReachTheFieldInOrder) {
    auto session = startAsked();
    ASSERT_TRUE(session);
    // Typed at once, before the terminal is even asked, then while it stays silent.
    session->write("abc");
    ASSERT_TRUE(session->waitFor(kRequest));
    session->readFor(2s);
    session->write("def");
    session->readFor(2s);
    session->write("ghi");
    VtermScreen screen(kColumns, kRows);
    ASSERT_TRUE(waitForField(*session, screen, "> abcdefghi ", 20s)) << screen.rowText(kFieldRow);
    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

// A byte every 3 s, each well within the wait for one byte: the question still ends 5 s after it
// was asked, and what came is typing. Held for as long as the trickle lasts, the box would not
// come within the minute.
TEST(BackgroundQueryEndToEnd, ATrickleDoesNotHoldTheStart) {
    auto session = startAsked();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor(kRequest));
    VtermScreen screen(kColumns, kRows);
    bool shown = false;
    for (int i = 0; i < 20 && !shown; ++i) {
        session->write("x");
        shown = waitForField(*session, screen, "> x", 3s);
    }
    ASSERT_TRUE(shown) << screen.rowText(kFieldRow);
    session->write("q");
    EXPECT_TRUE(test::endedAndGaveBack(*session));
}

// An interactive shell with job control on a pseudo-terminal that does not answer the query, at
// 80x24 with a plain "$ " prompt, no start-up files and no history; TERM is one the query asks.
// A line is typed only once the shell waits at its prompt.
class Shell {
  public:
    explicit Shell(const std::vector<std::string>& argv) {
        PtyOptions options = test::isolatedOptions(
            "xterm-256color", {"PS1=$ ", "PS0", "PROMPT_COMMAND", "TMOUT", "ENV",
                               "HISTFILE=", "INPUTRC=/dev/null", "MAILCHECK=-1"});
        options.answerQueries = false;
        session_ = PtySession::spawn(argv, options);
    }
    static std::vector<std::string> bash() { return {"/bin/bash", "--norc", "--noprofile", "-i"}; }
    static std::vector<std::string> dash() { return {"/bin/dash", "-i"}; }

    bool started() { return session_ && waitForPrompt(); }
    PtySession& session() { return *session_; }
    const std::string& output() const { return session_->output(); }
    std::size_t mark() const { return mark_; }
    std::string sinceMark() const { return output().substr(mark_); }

    bool atPrompt() const {
        return output().size() >= promptAfter_ + 2 && output().ends_with("$ ");
    }
    bool waitForPrompt() {
        return waitUntil([this] { return atPrompt(); });
    }
    // Types the line at the prompt; its output is what follows the mark.
    bool enter(std::string_view line) {
        if (!atPrompt()) return false;
        mark_ = output().size();
        promptAfter_ = mark_ + line.size();
        session_->write(std::string(line) + "\r");
        return true;
    }
    // Types keys that are no line (Ctrl+Z); what follows belongs to the next step.
    void type(std::string_view keys) {
        mark_ = promptAfter_ = output().size();
        session_->write(keys);
    }
    template <class Done>
    bool waitUntil(Done done, std::chrono::milliseconds patience = PtySession::kPatience) {
        const auto deadline = Clock::now() + patience;
        while (!done()) {
            if (Clock::now() >= deadline) return false;
            session_->readFor(20ms);
        }
        return true;
    }
    bool attributesAre(const termios& expected) const {
        const std::optional<termios> now = session_->attributes();
        return now && test::sameAttributes(*now, expected);
    }

  private:
    std::unique_ptr<PtySession> session_;
    std::size_t mark_ = 0;
    std::size_t promptAfter_ = 0;
};

// Under dash, which sets no attributes of its own: a signal that ends the program during the
// question, sent by timeout, leaves the terminal as the shell had it, and the program dies of it.
TEST(BackgroundQueryEndToEnd, TimeoutsSignalDuringTheWaitLeavesTheShellsTerminal) {
    test::noCoreFiles();
    struct Case {
        const char* name;
        int signo;
    };
    const Case cases[] = {{"ALRM", SIGALRM}, {"USR1", SIGUSR1}, {"XCPU", SIGXCPU}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell(Shell::dash());
        ASSERT_TRUE(shell.started()) << test::lastOf(shell.output());
        const std::optional<termios> before = shell.session().attributes();
        ASSERT_TRUE(before);
        ASSERT_TRUE(shell.enter("timeout --preserve-status -s " + std::string(c.name) + " 2 " +
                                SEARCHBOX_BINARY + "; echo \"status $?\""));
        ASSERT_TRUE(shell.session().waitFor(kRequest, PtySession::kPatience, shell.mark()))
            << test::lastOf(shell.output());
        ASSERT_TRUE(shell.waitForPrompt()) << test::lastOf(shell.output());
        EXPECT_NE(shell.sinceMark().find("status " + std::to_string(128 + c.signo)),
                  std::string::npos)
            << test::lastOf(shell.sinceMark());
        EXPECT_TRUE(shell.attributesAre(*before));
    }
}

// Ctrl+Z while the program waits for the terminal's answer, under a shell's job control.
class StopDuringTheQuestion : public testing::Test {
  protected:
    // Starts the program from the shell and stops it with Ctrl+Z once it has asked; `quiet_` is
    // the terminal as the question set it.
    void startAndStop(const std::vector<std::string>& argv) {
        shell_ = std::make_unique<Shell>(argv);
        ASSERT_TRUE(shell_->started()) << test::lastOf(shell_->output());
        ASSERT_TRUE(shell_->enter(SEARCHBOX_BINARY));
        ASSERT_TRUE(shell_->session().waitFor(kRequest, PtySession::kPatience, shell_->mark()))
            << test::lastOf(shell_->output());
        // The request is written with echo and canonical input already off.
        const std::optional<termios> quiet = shell_->session().attributes();
        ASSERT_TRUE(quiet);
        quiet_ = *quiet;
        ASSERT_EQ(quiet_.c_lflag & (ECHO | ICANON), 0u);
        shell_->type("\x1a");
        ASSERT_TRUE(shell_->waitForPrompt()) << test::lastOf(shell_->output());
        ASSERT_NE(shell_->sinceMark().find("Stopped"), std::string::npos)
            << test::lastOf(shell_->sinceMark());
    }

    // fg: once the question has taken the terminal again, the terminal answers; the answer is
    // neither echoed nor typed, the box comes with an empty field and q ends it.
    void bringBackAndAnswer() {
        ASSERT_TRUE(shell_->enter("fg"));
        // The shell names the job once it has left its own line editing behind.
        ASSERT_TRUE(shell_->waitUntil([this] {
            return shell_->sinceMark().find(SEARCHBOX_BINARY) != std::string::npos;
        })) << test::lastOf(shell_->sinceMark());
        EXPECT_TRUE(shell_->waitUntil([this] { return shell_->attributesAre(quiet_); }))
            << "the question never took the terminal again";
        const std::size_t answered = shell_->output().size();
        shell_->session().write(kAnswer);
        VtermScreen screen(kColumns, kRows);
        ASSERT_TRUE(waitForField(shell_->session(), screen, "> Search"))
            << screen.rowText(kFieldRow);
        // A blink later, still nothing typed.
        shell_->session().readFor(700ms);
        screen.play(shell_->output());
        EXPECT_EQ(fieldValue(screen), "Search");
        EXPECT_EQ(shell_->output().find("11;rgb", answered), std::string::npos)
            << "the answer was echoed: " << test::lastOf(shell_->output().substr(answered));
        shell_->type("q");
        EXPECT_TRUE(shell_->waitForPrompt()) << test::lastOf(shell_->output());
    }

    std::unique_ptr<Shell> shell_;
    termios quiet_{};
};

// dash sets no attributes when a job stops: what the terminal shows at its prompt is what the
// program left, which must be the shell's own.
TEST_F(StopDuringTheQuestion, UnderDashTheStopGivesTheTerminalBack) {
    const std::optional<termios> fresh = test::freshTerminalAttributes();
    ASSERT_TRUE(fresh);
    ASSERT_NO_FATAL_FAILURE(startAndStop(Shell::dash()));
    EXPECT_TRUE(shell_->attributesAre(*fresh)) << "the terminal was left without echo";
    bringBackAndAnswer();
}

// bash turns echo and line mode back on for fg: the question switches them off again before it
// waits on.
TEST_F(StopDuringTheQuestion, UnderBashFgTakesTheTerminalAgainQuiet) {
    ASSERT_NO_FATAL_FAILURE(startAndStop(Shell::bash()));
    bringBackAndAnswer();
}

// Continued in the background, the question waits for the foreground without touching the
// terminal: the shell's line editing keeps its attributes and the program writes nothing.
TEST_F(StopDuringTheQuestion, ContinuedInTheBackgroundItWaitsForFg) {
    ASSERT_NO_FATAL_FAILURE(startAndStop(Shell::bash()));
    const std::optional<termios> atPrompt = shell_->session().attributes();
    ASSERT_TRUE(atPrompt);
    ASSERT_TRUE(shell_->enter("bg"));
    ASSERT_TRUE(shell_->waitForPrompt()) << test::lastOf(shell_->output());
    const std::size_t continued = shell_->output().size();
    shell_->session().readFor(1500ms);
    EXPECT_TRUE(shell_->attributesAre(*atPrompt));
    EXPECT_EQ(shell_->output().substr(continued), "");
    bringBackAndAnswer();
}

}  // namespace
}  // namespace searchbox
