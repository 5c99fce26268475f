// Alternate signal stacks: every thread the runtime starts runs with one and frees it when it
// ends, the thread that sets up the ending signals has one while they are in place, a stack a
// thread had already is kept, and a thread that overflows its stack reaches its fault handler.
#include "terminal/runtime/signal_stack.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/stack_overflow.h"
#include "terminal/runtime/ending_signals.h"
#include "terminal/runtime/thread.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

stack_t currentStack() {
    stack_t stack = {};
    ::sigaltstack(nullptr, &stack);
    return stack;
}

bool hasStack(const stack_t& stack) {
    return (stack.ss_flags & SS_DISABLE) == 0;
}

// A sanitizer handles SIGSEGV itself and gives each thread a stack of its own.
bool sanitizerHandlesFaults() {
    struct sigaction current = {};
    ::sigaction(SIGSEGV, nullptr, &current);
    return current.sa_handler != SIG_DFL;
}

std::size_t mappingCount() {
    std::ifstream maps("/proc/self/maps");
    std::size_t count = 0;
    for (std::string line; std::getline(maps, line);) ++count;
    return count;
}

TEST(SignalStack, IsAsLargeAsTheSystemAsksWithRoomForTheHandler) {
    EXPECT_GE(SignalStack::size(), static_cast<std::size_t>(SIGSTKSZ) + 64 * 1024);
    EXPECT_GE(SignalStack::size(), static_cast<std::size_t>(::sysconf(_SC_SIGSTKSZ)));
    EXPECT_EQ(SignalStack::size() % static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), 0u);
}

TEST(SignalStack, EveryRuntimeThreadRunsWithOne) {
    stack_t seen = {};
    seen.ss_flags = SS_DISABLE;
    Result<Thread> thread = Thread::start([&seen] { seen = currentStack(); });
    ASSERT_TRUE(thread.ok());
    thread.value().join();
    ASSERT_TRUE(hasStack(seen));
    if (!sanitizerHandlesFaults()) {
        EXPECT_EQ(seen.ss_size, SignalStack::size());
    }
}

// Two thousand threads, one after another: a stack left behind by each would add its mapping.
TEST(SignalStack, IsFreedWhenItsThreadEnds) {
    Result<Thread> warmUp = Thread::start([] {});
    ASSERT_TRUE(warmUp.ok());
    warmUp.value().join();
    const std::size_t before = mappingCount();
    for (int i = 0; i < 2000; ++i) {
        Result<Thread> thread = Thread::start([] {});
        ASSERT_TRUE(thread.ok());
        thread.value().join();
    }
    EXPECT_LE(mappingCount(), before + 16);
}

// Each test that changes its thread's stack puts the one it found back at its end, for whoever
// set that one up to take it down.
TEST(SignalStack, AThreadThatHasOneKeepsIt) {
    Result<Thread> thread = Thread::start([] {
        // The runtime's own is in place on this thread: set another by hand instead.
        const stack_t found = currentStack();
        std::vector<char> own(SignalStack::size());
        stack_t stack = {};
        stack.ss_sp = own.data();
        stack.ss_size = own.size();
        ASSERT_EQ(::sigaltstack(&stack, nullptr), 0);
        {
            const SignalStack nested;
            EXPECT_FALSE(nested.installed());
            EXPECT_EQ(currentStack().ss_sp, own.data());
        }
        EXPECT_EQ(currentStack().ss_sp, own.data());
        ::sigaltstack(&found, nullptr);
    });
    ASSERT_TRUE(thread.ok());
    thread.value().join();
}

// The thread that runs the loop is not one the runtime starts: the ending signals give it its
// stack, for as long as their handler is in place, and take it away again.
TEST(SignalStack, TheEndingSignalsGiveTheirThreadOneWhileInPlace) {
    Result<Thread> thread = Thread::start([] {
        const stack_t found = currentStack();
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        ASSERT_EQ(::sigaltstack(&off, nullptr), 0);  // as on a thread the runtime did not start
        {
            const EndingSignals signals;
            const stack_t during = currentStack();
            EXPECT_TRUE(hasStack(during));
            EXPECT_EQ(during.ss_size, SignalStack::size());
        }
        EXPECT_FALSE(hasStack(currentStack()));
        ::sigaltstack(&found, nullptr);
    });
    ASSERT_TRUE(thread.ok());
    thread.value().join();
}

constexpr int kHandledStatus = 42;

void exitHandled(int) {
    ::_exit(kHandledStatus);
}

// Without an alternate stack the kernel cannot run a handler for the fault of an overflow and
// the process dies at once; with one the handler runs.
TEST(SignalStack, AnOverflowOnARuntimeThreadReachesItsHandler) {
    if (sanitizerHandlesFaults()) GTEST_SKIP() << "a sanitizer handles SIGSEGV here";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct sigaction action = {};
        action.sa_handler = exitHandled;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, nullptr);
        Result<Thread> thread = Thread::start([] { test::recurseWithoutEnd(0); });
        if (!thread.ok()) ::_exit(1);
        thread.value().join();
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kHandledStatus);
}

}  // namespace
}  // namespace searchbox::runtime
