// The program started by a launcher that changed what a shell leaves as it is: a file size limit
// (`ulimit -f`) with standard output a file, SIGCHLD ignored or blocked, a small stack
// (`ulimit -s`), and the signals the run watches blocked. Whatever it inherits, the run works as
// under a shell: writes that the limit refuses are failed writes, pastes come in, a resize is
// seen, SIGTERM and SIGINT end it as they always do, and the terminal is given back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"
#include "support/search_session.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

using namespace std::chrono_literals;
using test::describe;
using test::endedAndGaveBack;
using test::kColumns;
using test::kFieldRow;
using test::kRows;
using test::PtyOptions;
using test::PtySession;
using test::quietOptions;
using test::ResourceLimit;
using test::startShown;
using test::TempDir;
using test::VtermScreen;
using test::waitForBoxAt;
using test::waitForField;
using test::waitForRawMode;
// A limit of the core file size too: a program that dies of SIGXFSZ or SIGSEGV here leaves none.
constexpr ResourceLimit kNoCoreFiles{RLIMIT_CORE, 0};

// `ulimit -f` with standard output a file: once the limit is reached every write fails (with
// SIGXFSZ at its default, the signal would end the process instead), and the run goes on.
struct FileSizeLimit {
    const char* name;
    rlim_t bytes;
};

void PrintTo(const FileSizeLimit& limit, std::ostream* out) {
    *out << limit.bytes << " bytes";
}

// ThreadSanitizer's runtime writes a file of its own before main (its read-only shadow), which
// a limit of no bytes at all refuses with SIGXFSZ before the program has begun.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

class FileSizeLimitEndToEnd : public ::testing::TestWithParam<FileSizeLimit> {};

TEST_P(FileSizeLimitEndToEnd, WritesPastTheLimitFailAndQQuits) {
    if (kThreadSanitizer && GetParam().bytes == 0)
        GTEST_SKIP() << "ThreadSanitizer's runtime cannot start under a zero file size limit";
    TempDir dir;
    PtyOptions options = quietOptions();
    options.stdoutFile = (dir.path() / "output").string();
    options.limits = {{RLIMIT_FSIZE, GetParam().bytes}, kNoCoreFiles};
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, options);
    ASSERT_TRUE(session);
    // Keys are read once raw mode is on; a program that died before shows how below.
    if (waitForRawMode(*session)) session->write("q");
    // Standard output is the file: the terminal sees none of the end.
    EXPECT_TRUE(endedAndGaveBack(*session, {.afterEnd = std::nullopt}));
}

INSTANTIATE_TEST_SUITE_P(
    StandardOutputAFile, FileSizeLimitEndToEnd,
    // Nothing fits; or the start's modes fit and the first paint is cut short by the limit.
    ::testing::Values(FileSizeLimit{"Zero", 0}, FileSizeLimit{"FortyBytes", 40}),
    [](const ::testing::TestParamInfo<FileSizeLimit>& info) {
        return std::string(info.param.name);
    });

// Ctrl+V under what a launcher may leave: the clipboard program's output reaches the field and q
// quits as ever. SIGCHLD ignored makes the system reap the clipboard program by itself; a small
// stack limit is every thread's default stack size.
struct PasteLaunch {
    const char* name;
    std::vector<int> ignoredSignals;
    std::vector<int> blockedSignals;
    std::vector<ResourceLimit> limits;
};

void PrintTo(const PasteLaunch& launch, std::ostream* out) {
    *out << launch.name;
}

// The stack limit of a case, if it sets one.
std::optional<rlim_t> stackLimitOf(const PasteLaunch& launch) {
    for (const ResourceLimit& limit : launch.limits)
        if (limit.resource == RLIMIT_STACK) return limit.value;
    return std::nullopt;
}

// AddressSanitizer's own start and its padded frames take more than 16 KiB of the main thread's
// stack before main is reached; only a build without it shows what the program does there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
constexpr rlim_t kSmallestSanitizedStack = 32 * 1024;

const PasteLaunch kPasteLaunches[] = {
    {"SigchldIgnored", {SIGCHLD}, {}, {}},
    {"SigchldBlocked", {}, {SIGCHLD}, {}},
    {"Stack64KiB", {}, {}, {{RLIMIT_STACK, 64 * 1024}}},
    {"Stack16KiB", {}, {}, {{RLIMIT_STACK, 16 * 1024}}},
    {"SigchldIgnoredStack16KiB", {SIGCHLD}, {}, {{RLIMIT_STACK, 16 * 1024}}},
};

class PasteLaunchEndToEnd : public ::testing::TestWithParam<PasteLaunch> {};

TEST_P(PasteLaunchEndToEnd, CtrlVPastesTheClipboard) {
    const PasteLaunch& launch = GetParam();
    const std::optional<rlim_t> stack = stackLimitOf(launch);
    if (kAddressSanitizer && stack && *stack < kSmallestSanitizedStack)
        GTEST_SKIP() << "AddressSanitizer alone outgrows this stack before main";
    TempDir bin;
    bin.addScript("xclip", "printf 'hello world\\n'");
    PtyOptions options = test::isolatedOptions("tmux-256color", {"PATH=" + bin.path().string()});
    // The environment's strings and the kernel's random padding take their share of the main
    // thread's stack: a known environment and no padding give every run the same room.
    options.inheritEnvironment = !stack;
    options.randomisedAddresses = !stack;
    options.ignoredSignals = launch.ignoredSignals;
    options.blockedSignals = launch.blockedSignals;
    options.limits = launch.limits;
    options.limits.push_back(kNoCoreFiles);
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(options, screen);
    ASSERT_TRUE(session);

    session->write("\x16");  // ctrl+v
    EXPECT_TRUE(waitForField(*session, screen, "> hello world"))
        << describe(session->waitExit(0ms)) << ": " << screen.rowText(kFieldRow);
    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
}

INSTANTIATE_TEST_SUITE_P(CarelessLauncher, PasteLaunchEndToEnd, ::testing::ValuesIn(kPasteLaunches),
                         [](const ::testing::TestParamInfo<PasteLaunch>& info) {
                             return std::string(info.param.name);
                         });

// SIGINT, SIGTERM and SIGWINCH blocked by the launcher: a blocked signal is only held, never
// lost, so the run must unblock what it watches or never see it.
PtyOptions watchedSignalsBlocked() {
    PtyOptions options = quietOptions();
    options.blockedSignals = {SIGINT, SIGTERM, SIGWINCH};
    return options;
}

struct BlockedEnding {
    const char* name;
    int signo;
    int status;
    std::string_view after;  // what follows the end's sequences
};

void PrintTo(const BlockedEnding& ending, std::ostream* out) {
    *out << ending.name;
}

class BlockedEndingEndToEnd : public ::testing::TestWithParam<BlockedEnding> {};

TEST_P(BlockedEndingEndToEnd, EndsTheRunAsEver) {
    const BlockedEnding& ending = GetParam();
    VtermScreen screen(kColumns, kRows);
    auto session = startShown(watchedSignalsBlocked(), screen);
    ASSERT_TRUE(session);
    session->signal(ending.signo);
    EXPECT_TRUE(endedAndGaveBack(*session, {.code = ending.status, .afterEnd = ending.after}));
}

INSTANTIATE_TEST_SUITE_P(
    WatchedSignalsBlocked, BlockedEndingEndToEnd,
    ::testing::Values(BlockedEnding{"Term", SIGTERM, 0, ""},
                      // Output translation is back on by then: the line ends CR LF.
                      BlockedEnding{"Int", SIGINT, 1,
                                    "Error: program was killed: program was interrupted\r\n"}),
    [](const ::testing::TestParamInfo<BlockedEnding>& info) {
        return std::string(info.param.name);
    });

TEST(WatchedSignalsBlocked, AResizeReCentresTheBox) {
    auto session = PtySession::spawn({SEARCHBOX_BINARY}, watchedSignalsBlocked());
    ASSERT_TRUE(session);
    VtermScreen screen(kColumns, kRows);
    // The box is 37 cells wide: centred at 80 columns its top-left corner stands in column 21,
    // at 120 in column 41.
    ASSERT_TRUE(waitForBoxAt(*session, screen, 21));
    session->resize(120, 30);
    screen.resize(120, 30);
    EXPECT_TRUE(waitForBoxAt(*session, screen, 41))
        << "the resize was never seen: " << screen.rowText(0);
    session->write("q");
    EXPECT_TRUE(endedAndGaveBack(*session));
}

}  // namespace
}  // namespace searchbox
