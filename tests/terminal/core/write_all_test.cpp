// Writing every byte: short writes into a pipe that fills, writes interrupted by a signal, a
// reader that never reads (the wait runs out or is woken), a reader that has gone.
#include "terminal/core/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace searchbox::core {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    int read = -1;
    int write = -1;
    explicit Pipe(int flags = 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read = fds[0];
        write = fds[1];
        ::fcntl(write, F_SETFL, ::fcntl(write, F_GETFL) | flags);
        // The smallest pipe, so that every large write comes back short.
        ::fcntl(write, F_SETPIPE_SZ, 4096);
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
};

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

std::string readAll(int fd) {
    std::string got;
    char buffer[1000];  // smaller than the pipe: the writer meets a full pipe again and again
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

// Every byte arrives in order through a pipe that takes 4 KiB at a time, blocking or not.
TEST(WriteAll, DeliversEveryByteThroughShortWrites) {
    for (const int flags : {0, O_NONBLOCK}) {
        Pipe pipe(flags);
        ASSERT_GE(pipe.read, 0);
        const std::string bytes = pattern(1 << 20);
        std::string got;
        std::thread reader([&] { got = readAll(pipe.read); });
        EXPECT_TRUE(writeAll(pipe.write, bytes));
        ::close(pipe.write);
        pipe.write = -1;
        reader.join();
        EXPECT_EQ(got.size(), bytes.size()) << "flags " << flags;
        EXPECT_TRUE(got == bytes) << "flags " << flags;
    }
}

void onAlarm(int) {}

// A signal that interrupts a blocked write (a handler without SA_RESTART) loses nothing.
TEST(WriteAll, GoesOnAfterASignalInterruptsTheWrite) {
    struct sigaction action = {};
    action.sa_handler = onAlarm;
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);

    Pipe pipe;
    const std::string bytes = pattern(256 * 1024);
    std::string got;
    std::thread reader([&] {
        // Reads only after the writer has been interrupted a few times.
        std::this_thread::sleep_for(100ms);
        got = readAll(pipe.read);
    });
    const pthread_t writer = ::pthread_self();
    std::thread interrupter([writer] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(10ms);
            ::pthread_kill(writer, SIGALRM);
        }
    });
    EXPECT_TRUE(writeAll(pipe.write, bytes));
    interrupter.join();
    ::close(pipe.write);
    pipe.write = -1;
    reader.join();
    ::sigaction(SIGALRM, &previous, nullptr);
    EXPECT_TRUE(got == bytes);
}

// Nobody reads: the wait ends at the deadline, or when the wake descriptor becomes readable,
// with the bytes taken so far counted and no failure.
TEST(WriteAll, StopsWaitingAtTheDeadlineOrWhenWoken) {
    {
        Pipe pipe(O_NONBLOCK);
        const auto outcome = writeUntil(pipe.write, pattern(64 * 1024), WriteClock::now() + 50ms);
        EXPECT_FALSE(outcome.failed);
        EXPECT_GT(outcome.written, 0u);
        EXPECT_LT(outcome.written, 64u * 1024);
    }
    {
        Pipe pipe(O_NONBLOCK);
        const int wake = ::eventfd(0, EFD_CLOEXEC);
        std::thread waker([wake] {
            std::this_thread::sleep_for(20ms);
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
        });
        const auto outcome = writeUntil(pipe.write, pattern(64 * 1024), std::nullopt, wake);
        waker.join();
        ::close(wake);
        EXPECT_FALSE(outcome.failed);
        EXPECT_LT(outcome.written, 64u * 1024);
    }
    {
        // A deadline already past takes what fits at once and never waits.
        Pipe pipe(O_NONBLOCK);
        const auto outcome =
            writeUntil(pipe.write, pattern(64 * 1024), WriteClock::time_point::min());
        EXPECT_FALSE(outcome.failed);
        EXPECT_LT(outcome.written, 64u * 1024);
    }
}

// A reader that has gone fails the write (with SIGPIPE ignored, as the runner has it).
TEST(WriteAll, FailsWhenTheReaderHasGone) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    Pipe pipe;
    ::close(pipe.read);
    pipe.read = -1;
    EXPECT_FALSE(writeAll(pipe.write, "bytes"));
    EXPECT_TRUE(writeUntil(pipe.write, "bytes", std::nullopt).failed);
    ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
}  // namespace searchbox::core
