// The program under a pseudo-terminal ended by a signal whose default action ends a process: the
// terminal is given back first, once (the end's sequences and nothing else, the attributes as
// they were), then the process dies of that same signal, as whoever sent it expects. A signal its
// launcher ignored stays ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/forked_run.h"
#include "support/pty_session.h"
#include "support/screen_wait.h"
#include "support/search_session.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

using test::endedAndGaveBack;
using test::kBoxCorner;
using test::kColumns;
using test::kFieldRow;
using test::kRows;
using test::kValueColumn;
using test::PtyOptions;
using test::PtySession;
using test::VtermScreen;
using test::waitForScreen;

constexpr std::string_view kEnd = test::kEndSequences;

struct FatalSignal {
    const char* name;
    int signo;
};

// Every signal whose default action ends the process, but SIGINT and SIGTERM, which end a run of
// their own accord; SIGKILL cannot be caught, and SIGPIPE and SIGXFSZ are only ever ignored.
std::vector<FatalSignal> fatalSignals() {
    return {
        {"HUP", SIGHUP},
        {"QUIT", SIGQUIT},
        {"USR1", SIGUSR1},
        {"USR2", SIGUSR2},
        {"ALRM", SIGALRM},
        {"VTALRM", SIGVTALRM},
        {"PROF", SIGPROF},
        {"XCPU", SIGXCPU},
        {"SEGV", SIGSEGV},
        {"BUS", SIGBUS},
        {"FPE", SIGFPE},
        {"ILL", SIGILL},
        {"ABRT", SIGABRT},
        {"TRAP", SIGTRAP},
        {"SYS", SIGSYS},
        {"STKFLT", SIGSTKFLT},
        {"PWR", SIGPWR},
        {"IO", SIGIO},
        // The C library keeps the first few real-time signals for itself; SIGRTMIN is its word.
        {"RTMIN", SIGRTMIN},
        {"RTMIN_1", SIGRTMIN + 1},
        {"RTMAX", SIGRTMAX},
    };
}

void PrintTo(const FatalSignal& fatal, std::ostream* out) {
    *out << "SIG" << fatal.name;
}

std::string nameOf(const ::testing::TestParamInfo<FatalSignal>& info) {
    return info.param.name;
}

// The sanitizers catch SIGSEGV, SIGBUS and SIGFPE themselves from before main; a process that a
// shell starts has them at their default, so the program's sanitizer runtime (if any) is told to
// leave every signal alone. Without a sanitizer these variables are never read.
std::vector<std::string> signalsLeftAtTheirDefault() {
    constexpr std::string_view kLeave =
        "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
        "handle_sigtrap=0";
    std::vector<std::string> settings;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* now = std::getenv(name);
        const std::string before = now != nullptr && *now != '\0' ? std::string(now) + ":" : "";
        settings.push_back(std::string(name) + "=" + before + std::string(kLeave));
    }
    return settings;
}

PtyOptions launchOptions(std::vector<int> ignored = {}) {
    PtyOptions options = test::quietOptions(signalsLeftAtTheirDefault());
    options.ignoredSignals = std::move(ignored);
    // SIGQUIT, SIGSEGV and most of the others leave a core file behind at their default.
    options.limits = {{RLIMIT_CORE, 0}};
    return options;
}

// Starts the program and waits until its screen is still, so that every byte after a mark is the
// end's: the field is blurred (its cursor stops blinking), then a key shows the cursor for good.
// Keys are taken in order, so once the key's paint has come whole nothing more is written.
std::unique_ptr<PtySession> startStill(const PtyOptions& options) {
    VtermScreen screen(kColumns, kRows);
    auto session = test::startShown(options, screen);
    if (!session) return nullptr;
    session->write("\x1b[O");  // focus lost
    session->write("z");
    if (!waitForScreen(*session, screen, [&](const VtermScreen& s) {
            return s.rowText(kFieldRow).find("> z") != std::string::npos &&
                   s.reverseColumns(kFieldRow) == std::vector<int>{kValueColumn + 1} &&
                   test::endsWithWholePaint(session->output());
        })) {
        ADD_FAILURE() << "the screen never came to rest: " << screen.rowText(kFieldRow);
        return nullptr;
    }
    return session;
}

class FatalSignalEndToEnd : public ::testing::TestWithParam<FatalSignal> {};

TEST_P(FatalSignalEndToEnd, GivesTheTerminalBackOnceThenDiesOfIt) {
    const FatalSignal& fatal = GetParam();
    auto session = startStill(launchOptions());
    ASSERT_TRUE(session);
    const std::size_t mark = session->output().size();
    session->signal(fatal.signo);
    EXPECT_TRUE(endedAndGaveBack(*session, {.signals = {fatal.signo}}));
    EXPECT_EQ(session->output().substr(mark), kEnd);
}

INSTANTIATE_TEST_SUITE_P(DefaultActionEnds, FatalSignalEndToEnd,
                         ::testing::ValuesIn(fatalSignals()), nameOf);

// Two signals sent back to back: the second may come while the first is giving the terminal
// back. The end is made once, and the process dies of one of them.
struct SignalPair {
    const char* name;
    int first;
    int second;
};

void PrintTo(const SignalPair& pair, std::ostream* out) {
    *out << pair.name;
}

class SignalPairEndToEnd : public ::testing::TestWithParam<SignalPair> {};

TEST_P(SignalPairEndToEnd, GiveTheTerminalBackOnce) {
    const SignalPair& pair = GetParam();
    auto session = startStill(launchOptions());
    ASSERT_TRUE(session);
    const std::size_t mark = session->output().size();
    session->signal(pair.first);
    session->signal(pair.second);
    EXPECT_TRUE(endedAndGaveBack(*session, {.signals = {pair.first, pair.second}}));
    EXPECT_EQ(session->output().substr(mark), kEnd);
}

INSTANTIATE_TEST_SUITE_P(BackToBack, SignalPairEndToEnd,
                         ::testing::Values(SignalPair{"USR1_USR2", SIGUSR1, SIGUSR2},
                                           SignalPair{"HUP_QUIT", SIGHUP, SIGQUIT},
                                           SignalPair{"RTMIN_RTMAX", SIGRTMIN, SIGRTMAX}),
                         [](const ::testing::TestParamInfo<SignalPair>& info) {
                             return std::string(info.param.name);
                         });

// A signal the launcher ignored (nohup, `trap '' USR1`) is the launcher's choice: sending it
// changes nothing, and the run goes on to end on q as ever.
class IgnoredAtLaunchEndToEnd : public ::testing::TestWithParam<FatalSignal> {};

TEST_P(IgnoredAtLaunchEndToEnd, StaysIgnored) {
    const FatalSignal& ignored = GetParam();
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, launchOptions({ignored.signo}));
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor(kBoxCorner));
    session->signal(ignored.signo);
    // Still running and still painting: a signal of the same size repaints every row.
    const std::size_t mark = session->output().size();
    session->signal(SIGWINCH);
    EXPECT_TRUE(session->waitFor(kBoxCorner, PtySession::kPatience, mark));
    EXPECT_EQ(session->output().find(kEnd), std::string::npos) << "the run ended";
    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
}

INSTANTIATE_TEST_SUITE_P(ByTheLauncher, IgnoredAtLaunchEndToEnd,
                         ::testing::Values(FatalSignal{"USR1", SIGUSR1}, FatalSignal{"HUP", SIGHUP},
                                           FatalSignal{"QUIT", SIGQUIT},
                                           FatalSignal{"RTMIN", SIGRTMIN}),
                         nameOf);

}  // namespace
}  // namespace searchbox
