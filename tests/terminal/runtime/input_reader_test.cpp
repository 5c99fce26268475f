// The input reader on its own, reading a raw pseudo-terminal of the test process: key events and
// a paste far larger than one read arrive whole and in order, the descriptor it was given keeps
// its blocking flags, a stop wakes it at once, a terminal's end of input is its hang-up, and a
// failing read is reported. A socket, which cannot be opened a second time, takes the waiting path.
// A flood of keys waits in the terminal while the loop is behind, arrives whole and in order, and a
// stop ends a reader held back.
#include "terminal/runtime/input_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "searchbox/input/key_decoder.h"
#include "searchbox/input/key_event.h"
#include "terminal/runtime/inbox.h"

namespace searchbox::runtime {

using namespace searchbox::core;
using namespace searchbox::input;
namespace {

using namespace std::chrono_literals;
constexpr auto kPatience = 10s;

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            ADD_FAILURE() << "write failed: " << errno;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The next item, or TimedOut after kPatience.
Inbox::Item next(Inbox& inbox, std::chrono::milliseconds patience = kPatience) {
    return inbox.wait(std::chrono::steady_clock::now() + patience);
}

std::optional<KeyEvent> nextKey(Inbox& inbox) {
    const Inbox::Item item = next(inbox);
    if (item.kind != Inbox::Item::Kind::Message) return std::nullopt;
    const KeyEvent* key = msgAs<KeyEvent>(item.msg);
    if (key == nullptr) return std::nullopt;
    return *key;
}

// A pseudo-terminal in raw mode, as the runner leaves the input terminal.
class RawPty {
  public:
    RawPty() {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        termios attributes{};
        ::tcgetattr(slave_, &attributes);
        ::cfmakeraw(&attributes);
        ::tcsetattr(slave_, TCSANOW, &attributes);
    }
    ~RawPty() {
        closeMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    int master() const { return master_; }
    int slave() const { return slave_; }
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

TEST(InputReader, KeysAndALargePasteArriveWholeWithoutChangingTheGivenDescriptor) {
    RawPty pty;
    ASSERT_TRUE(pty.ok());
    const int flagsBefore = ::fcntl(pty.slave(), F_GETFL);
    auto inbox = std::make_shared<Inbox>();
    auto reader = InputReader::start(pty.slave(), inbox);
    ASSERT_TRUE(reader) << reader.error().text;
    EXPECT_EQ(::fcntl(pty.slave(), F_GETFL), flagsBefore);
    EXPECT_EQ(::fcntl(pty.slave(), F_GETFL) & O_NONBLOCK, 0);

    writeAll(pty.master(), "abc");
    std::optional<KeyEvent> key = nextKey(*inbox);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->text, "abc");
    EXPECT_FALSE(key->paste);

    // Far more than one read and more than the terminal buffers at once, written while the
    // reader drains it, then a key after it.
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i) text += "line " + std::to_string(i) + " ";
    std::thread writer([&] { writeAll(pty.master(), "\x1b[200~" + text + "\x1b[201~q"); });
    key = nextKey(*inbox);
    writer.join();
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->paste);
    EXPECT_EQ(key->text.size(), text.size());
    EXPECT_TRUE(key->text == text);
    key = nextKey(*inbox);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->text, "q");

    // Idle again: a stop wakes the wait at once and nothing is reported.
    reader.value()->stop();
    EXPECT_TRUE(reader.value()->waitStopped(kPatience));
    EXPECT_EQ(next(*inbox, 50ms).kind, Inbox::Item::Kind::TimedOut);
    EXPECT_EQ(::fcntl(pty.slave(), F_GETFL), flagsBefore);
}

// Keys typed before the run (while the start-up asked the terminal something) are decoded ahead
// of the first read, as if read just before it: in order, a sequence or paste begun in them
// finished by what is read next, and a lone ESC at their end the Escape key.
TEST(InputReader, BytesTypedAheadAreDecodedBeforeTheFirstRead) {
    struct Case {
        const char* name;
        std::string typedAhead;
        std::string readLater;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"keys before later keys", "ab\x1b[A", "cd", {"ab", "up", "cd"}},
        {"a paste finished by the first read", "\x1b[200~hel", "lo\x1b[201~x", {"[hello]", "x"}},
        {"a lone ESC at the end", "\x1b", "x", {"esc", "x"}},
        {"nothing typed ahead", "", "x", {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPty pty;
        ASSERT_TRUE(pty.ok());
        auto inbox = std::make_shared<Inbox>();
        auto reader = InputReader::start(pty.slave(), inbox, c.typedAhead);
        ASSERT_TRUE(reader) << reader.error().text;
        // What is typed ahead goes first even when the terminal already holds later keys.
        writeAll(pty.master(), c.readLater);
        std::vector<std::string> names;
        while (names.size() < c.names.size()) {
            const std::optional<KeyEvent> key = nextKey(*inbox);
            if (!key) break;
            names.push_back(keyName(*key));
        }
        EXPECT_EQ(names, c.names);
        reader.value()->stop();
        EXPECT_TRUE(reader.value()->waitStopped(kPatience));
    }
}

// A raw terminal has no end-of-input key: its end of input is a hang-up, which ends the run.
// (End of input on anything else stops the reading quietly: see the socket below.)
TEST(InputReader, EndOfInputOnATerminalIsReportedAsTheHangUp) {
    RawPty pty;
    ASSERT_TRUE(pty.ok());
    auto inbox = std::make_shared<Inbox>();
    auto reader = InputReader::start(pty.slave(), inbox);
    ASSERT_TRUE(reader) << reader.error().text;
    writeAll(pty.master(), "x");
    std::optional<KeyEvent> key = nextKey(*inbox);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->text, "x");
    pty.closeMaster();  // the terminal hangs up: reads return end of input
    const Inbox::Item item = next(*inbox);
    ASSERT_EQ(item.kind, Inbox::Item::Kind::Error);
    EXPECT_EQ(item.error.text, "the terminal hung up");
    EXPECT_TRUE(reader.value()->waitStopped(kPatience));
}

TEST(InputReader, AFailingReadIsReported) {
    // A directory opens again without trouble but every read of it fails.
    const int fd = ::open("/", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto inbox = std::make_shared<Inbox>();
    auto reader = InputReader::start(fd, inbox);
    ::close(fd);  // the reader holds its own descriptor
    ASSERT_TRUE(reader) << reader.error().text;
    const Inbox::Item item = next(*inbox);
    ASSERT_EQ(item.kind, Inbox::Item::Kind::Error);
    EXPECT_EQ(item.error.text, "error reading input: is a directory");
    EXPECT_TRUE(reader.value()->waitStopped(kPatience));
}

TEST(InputReader, WhatCannotBeOpenedAgainIsWaitedOnBeforeEachRead) {
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    auto inbox = std::make_shared<Inbox>();
    auto reader = InputReader::start(sockets[0], inbox);
    ASSERT_TRUE(reader) << reader.error().text;
    EXPECT_EQ(::fcntl(sockets[0], F_GETFL) & O_NONBLOCK, 0);

    writeAll(sockets[1], "\x1b[A");
    std::optional<KeyEvent> key = nextKey(*inbox);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->kind, KeyKind::Up);

    // Blocked in its wait, the reader still stops at once.
    reader.value()->stop();
    EXPECT_TRUE(reader.value()->waitStopped(kPatience));
    EXPECT_EQ(next(*inbox, 50ms).kind, Inbox::Item::Kind::TimedOut);

    // And a second reader ends quietly when the other end closes.
    auto second = InputReader::start(sockets[0], inbox);
    ASSERT_TRUE(second) << second.error().text;
    ::close(sockets[1]);
    EXPECT_TRUE(second.value()->waitStopped(kPatience));
    EXPECT_EQ(next(*inbox, 50ms).kind, Inbox::Item::Kind::TimedOut);
    ::close(sockets[0]);
}

// One letter a key, each its own run between spaces, so that no read boundary can split one.
std::string letterFlood(std::size_t letters) {
    std::string flood;
    flood.reserve(2 * letters);
    for (std::size_t i = 0; i < letters; ++i) {
        flood += static_cast<char>('a' + i % 26);
        flood += ' ';
    }
    return flood;
}

// Waits for the state, polling; false when it never came.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Far more than the terminal buffers, so that the writer can only finish once it is read.
constexpr std::size_t kFloodLetters = 512 * 1024;

TEST(InputReader, AFloodWaitsInTheTerminalWhileTheLoopIsBehindThenArrivesWholeAndInOrder) {
    RawPty pty;
    ASSERT_TRUE(pty.ok());
    auto inbox = std::make_shared<Inbox>();
    auto reader = InputReader::start(pty.slave(), inbox);
    ASSERT_TRUE(reader) << reader.error().text;

    const std::string flood = letterFlood(kFloodLetters);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        writeAll(pty.master(), flood);
        written = true;
    });
    // Nothing is taken yet: the reader stops reading once the bound is passed, and the rest of
    // the flood waits in the terminal, where it holds the writer up.
    ASSERT_TRUE(eventually([&] { return inbox->inputHeldBack(); }));
    EXPECT_FALSE(written);

    std::size_t keys = 0;
    std::size_t mostTaken = 0;
    Inbox::Batch taken;
    while (keys < 2 * kFloodLetters) {
        ASSERT_EQ(inbox->takeAll(taken, std::chrono::steady_clock::now() + kPatience),
                  Inbox::Item::Kind::Message)
            << keys << " keys taken";
        std::size_t inThisTake = 0;
        while (!taken.empty()) {
            Inbox::Item item = taken.take();
            EXPECT_TRUE(item.input);
            const KeyEvent* key = msgAs<KeyEvent>(item.msg);
            ASSERT_NE(key, nullptr);
            if (keys % 2 == 0) {
                ASSERT_EQ(key->kind, KeyKind::Text) << "key " << keys;
                ASSERT_EQ(key->text, std::string(1, static_cast<char>('a' + keys / 2 % 26)))
                    << "key " << keys;
            } else {
                ASSERT_EQ(key->kind, KeyKind::Space) << "key " << keys;
            }
            ++keys;
            ++inThisTake;
            taken.giveBack(std::move(item.msg));
        }
        mostTaken = std::max(mostTaken, inThisTake);
    }
    writer.join();
    EXPECT_TRUE(written);
    // What waits is at most the bound and the messages of the one read handed over past it.
    EXPECT_LE(mostTaken, Inbox::kInputBound + kReadSize + 1);
    EXPECT_EQ(next(*inbox, 50ms).kind, Inbox::Item::Kind::TimedOut);
    reader.value()->stop();
    EXPECT_TRUE(reader.value()->waitStopped(kPatience));
}

TEST(InputReader, AStopEndsAReaderThatTheLoopHoldsBack) {
    RawPty pty;
    ASSERT_TRUE(pty.ok());
    auto inbox = std::make_shared<Inbox>();
    auto reader = InputReader::start(pty.slave(), inbox);
    ASSERT_TRUE(reader) << reader.error().text;

    std::atomic<bool> written{false};
    std::thread writer([&] {
        writeAll(pty.master(), letterFlood(kFloodLetters));
        written = true;
    });
    ASSERT_TRUE(eventually([&] { return inbox->inputHeldBack(); }));
    reader.value()->stop();
    EXPECT_TRUE(reader.value()->waitStopped(kPatience));
    EXPECT_FALSE(inbox->inputHeldBack());

    // The rest of the flood stays unread in the terminal; drained here so the writer ends.
    while (!written) {
        pollfd pfd{pty.slave(), POLLIN, 0};
        char buffer[65536];
        if (::poll(&pfd, 1, 10) > 0) (void)!::read(pty.slave(), buffer, sizeof buffer);
    }
    writer.join();
}

}  // namespace
}  // namespace searchbox::runtime
