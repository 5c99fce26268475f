// The loop's inbox: the input reader held back past the bound and let go by a take, a close, a
// cancellation or its own stop; commands and errors never held back; everything handed over
// taken in order, none merged or lost, with the input waiting kept within the bound; a
// cancellation before what waits; given-back input freed on the reader's side.
#include "terminal/runtime/inbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <thread>
#include <vector>

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = Inbox::Item::Kind;

constexpr auto kPatience = 10s;

// An input message and a message from elsewhere, numbered in the order each side handed them.
struct Input {
    int n = 0;
};
struct Other {
    int n = 0;
};

std::vector<Msg> inputs(int from, int count) {
    std::vector<Msg> out;
    for (int i = 0; i < count; ++i) out.emplace_back(Input{from + i});
    return out;
}

// Waits for the state, polling; false when it never came.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A reader thread that hands over more than the bound at once, and so is held back until
// something lets it go.
class HeldBackReader {
  public:
    explicit HeldBackReader(Inbox& inbox) : inbox_(inbox) {
        thread_ = std::thread([this] {
            std::vector<Msg> batch = inputs(0, static_cast<int>(Inbox::kInputBound) + 1);
            result_ = inbox_.pushInput(batch, stopping_);
            returned_ = true;
        });
    }
    // A reader still held back when a test has failed is let go by the end of the run.
    ~HeldBackReader() {
        if (!returned_) {
            (void)inbox_.close();
            inbox_.wakeInput();
        }
        if (thread_.joinable()) thread_.join();
    }

    void stop() { stopping_ = true; }
    // What pushInput returned; false as well when it has not returned within the patience.
    bool join() {
        if (!eventually([this] { return returned_.load(); })) {
            ADD_FAILURE() << "the reader is still held back";
            return false;
        }
        thread_.join();
        return result_;
    }
    bool returned() const { return returned_; }

  private:
    Inbox& inbox_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> returned_{false};
    bool result_ = false;
    std::thread thread_;
};

TEST(InboxBackPressure, TheReaderWaitsPastTheBoundUntilTheLoopTakes) {
    Inbox inbox;
    const std::atomic<bool> stopping{false};
    // Up to the bound, a hand-over returns at once.
    std::vector<Msg> batch = inputs(0, static_cast<int>(Inbox::kInputBound));
    EXPECT_TRUE(inbox.pushInput(batch, stopping));
    EXPECT_TRUE(batch.empty());
    EXPECT_FALSE(inbox.inputHeldBack());
    Inbox::Batch taken;
    ASSERT_EQ(inbox.takeAll(taken, Clock::now()), Kind::Message);
    while (!taken.empty()) (void)taken.take();

    HeldBackReader reader(inbox);
    ASSERT_TRUE(eventually([&] { return inbox.inputHeldBack(); }));
    EXPECT_FALSE(reader.returned());
    // The messages went in before the wait: the loop sees them at once.
    ASSERT_EQ(inbox.takeAll(taken, Clock::now()), Kind::Message);
    EXPECT_TRUE(reader.join());
    EXPECT_FALSE(inbox.inputHeldBack());
    int count = 0;
    while (!taken.empty()) {
        const Inbox::Item item = taken.take();
        EXPECT_TRUE(item.input);
        ASSERT_NE(msgAs<Input>(item.msg), nullptr);
        EXPECT_EQ(msgAs<Input>(item.msg)->n, count++);
    }
    EXPECT_EQ(count, static_cast<int>(Inbox::kInputBound) + 1);
}

TEST(InboxBackPressure, TakingOneByOneLetsTheReaderGoOnceBackWithinTheBound) {
    Inbox inbox;
    HeldBackReader reader(inbox);
    ASSERT_TRUE(eventually([&] { return inbox.inputHeldBack(); }));
    const Inbox::Item first = inbox.wait(Clock::now());
    ASSERT_EQ(first.kind, Kind::Message);
    EXPECT_TRUE(first.input);
    EXPECT_TRUE(reader.join());
}

TEST(InboxBackPressure, CommandsSignalsAndErrorsAreNeverHeldBack) {
    Inbox inbox;
    HeldBackReader reader(inbox);
    ASSERT_TRUE(eventually([&] { return inbox.inputHeldBack(); }));
    // From another thread, as a command's worker or the signal watcher hands over; a push that
    // waited would never let this thread finish.
    std::thread other([&] {
        EXPECT_TRUE(inbox.push(Other{1}));
        EXPECT_TRUE(inbox.pushError(Error{"error reading input: gone"}));
        EXPECT_TRUE(inbox.push(Other{2}));
    });
    other.join();
    EXPECT_TRUE(inbox.inputHeldBack());

    Inbox::Batch taken;
    ASSERT_EQ(inbox.takeAll(taken, Clock::now()), Kind::Message);
    EXPECT_TRUE(reader.join());
    std::vector<int> others;
    std::size_t inputCount = 0;
    while (!taken.empty()) {
        const Inbox::Item item = taken.take();
        if (item.kind == Kind::Error) {
            EXPECT_EQ(item.error.text, "error reading input: gone");
            EXPECT_EQ(others, std::vector<int>{1});
        } else if (const Other* o = msgAs<Other>(item.msg)) {
            EXPECT_FALSE(item.input);
            others.push_back(o->n);
        } else {
            ++inputCount;
        }
    }
    EXPECT_EQ(others, (std::vector<int>{1, 2}));
    EXPECT_EQ(inputCount, Inbox::kInputBound + 1);
}

struct Release {
    const char* label;
    void (*release)(Inbox&, HeldBackReader&);
    friend void PrintTo(const Release& r, std::ostream* os) { *os << r.label; }
};

class InboxRelease : public testing::TestWithParam<Release> {};

// The end of the run, in each of its forms, lets a held-back reader go at once and tells it to
// stop reading.
TEST_P(InboxRelease, EndsTheWaitAndStopsTheReader) {
    Inbox inbox;
    HeldBackReader reader(inbox);
    ASSERT_TRUE(eventually([&] { return inbox.inputHeldBack(); }));
    GetParam().release(inbox, reader);
    EXPECT_FALSE(reader.join());
    EXPECT_FALSE(inbox.inputHeldBack());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, InboxRelease,
    testing::Values(Release{"close", [](Inbox& inbox, HeldBackReader&) { (void)inbox.close(); }},
                    Release{"fault",
                            [](Inbox& inbox, HeldBackReader&) {
                                EXPECT_TRUE(inbox.reportFault(Error{"panic"}));
                            }},
                    Release{"stop",
                            [](Inbox& inbox, HeldBackReader& reader) {
                                reader.stop();
                                inbox.wakeInput();
                            }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(InboxBackPressure, AClosedInboxTakesNoInput) {
    Inbox inbox;
    (void)inbox.close();
    const std::atomic<bool> stopping{false};
    std::vector<Msg> batch = inputs(0, 3);
    EXPECT_FALSE(inbox.pushInput(batch, stopping));
    EXPECT_TRUE(batch.empty());
}

// A reader and a command thread hand over at once, in batches of every size; the loop takes in
// batches. Each side's messages come out in its own order, none lost or merged, and no take finds
// more input than the bound and one hand-over.
TEST(InboxOrder, EverythingArrivesInOrderWithTheInputWaitingBounded) {
    constexpr int kInputs = 200000;
    constexpr int kOthers = 2000;
    constexpr int kLargestBatch = 300;
    Inbox inbox;
    std::thread reader([&] {
        const std::atomic<bool> stopping{false};
        std::mt19937 random(7);
        for (int next = 0; next < kInputs;) {
            const int count = std::min(
                kInputs - next, std::uniform_int_distribution<int>(1, kLargestBatch)(random));
            std::vector<Msg> batch = inputs(next, count);
            ASSERT_TRUE(inbox.pushInput(batch, stopping));
            next += count;
        }
    });
    std::thread commands([&] {
        for (int i = 0; i < kOthers; ++i) ASSERT_TRUE(inbox.push(Other{i}));
    });

    int nextInput = 0;
    int nextOther = 0;
    std::size_t mostInputTaken = 0;
    Inbox::Batch taken;
    while (nextInput < kInputs || nextOther < kOthers) {
        ASSERT_EQ(inbox.takeAll(taken, Clock::now() + kPatience), Kind::Message);
        std::size_t inputTaken = 0;
        while (!taken.empty()) {
            Inbox::Item item = taken.take();
            if (const Input* in = msgAs<Input>(item.msg)) {
                ASSERT_EQ(in->n, nextInput++);
                ++inputTaken;
                taken.giveBack(std::move(item.msg));
            } else {
                ASSERT_NE(msgAs<Other>(item.msg), nullptr);
                ASSERT_EQ(msgAs<Other>(item.msg)->n, nextOther++);
            }
        }
        mostInputTaken = std::max(mostInputTaken, inputTaken);
    }
    reader.join();
    commands.join();
    EXPECT_LE(mostInputTaken, Inbox::kInputBound + kLargestBatch);
    EXPECT_EQ(inbox.wait(Clock::now()).kind, Kind::TimedOut);
}

TEST(InboxOrder, ACancellationComesBeforeWhatWaits) {
    Inbox inbox;
    const std::atomic<bool> stopping{false};
    std::vector<Msg> batch = inputs(0, 5);
    ASSERT_TRUE(inbox.pushInput(batch, stopping));
    ASSERT_TRUE(inbox.push(Other{0}));
    EXPECT_FALSE(inbox.cancelled());
    ASSERT_TRUE(inbox.reportFault(Error{"panic"}));
    EXPECT_TRUE(inbox.cancelled());
    Inbox::Batch taken;
    EXPECT_EQ(inbox.takeAll(taken, Clock::now()), Kind::Cancelled);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(inbox.wait(Clock::now()).kind, Kind::Cancelled);
    EXPECT_EQ(inbox.pendingError(), Error{"panic"});
}

TEST(InboxOrder, ATakeWaitsForAHandOverOrItsTime) {
    Inbox inbox;
    Inbox::Batch taken;
    EXPECT_EQ(inbox.takeAll(taken, Clock::now() + 1ms), Kind::TimedOut);
    std::thread later([&] {
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(inbox.push(Other{7}));
    });
    ASSERT_EQ(inbox.takeAll(taken, std::nullopt), Kind::Message);
    later.join();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(msgAs<Other>(taken.take().msg)->n, 7);
    EXPECT_TRUE(taken.empty());
}

// The end of a message's life: a token that every copy of the message shares, noting the thread
// on which the last copy went.
struct Lifetime {
    std::atomic<bool> ended{false};
    std::atomic<std::thread::id> endedOn{};
};
struct Token {
    explicit Token(Lifetime* l) : lifetime(l) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() {
        lifetime->endedOn = std::this_thread::get_id();
        lifetime->ended = true;
    }
    Lifetime* lifetime;
};
struct Tracked {
    std::shared_ptr<Token> token;
};

Msg tracked(Lifetime& lifetime) {
    return Tracked{std::make_shared<Token>(&lifetime)};
}

TEST(InboxGiveBack, InputTheLoopIsDoneWithIsFreedByTheReadersNextHandOver) {
    Inbox inbox;
    Lifetime lifetime;
    const std::atomic<bool> stopping{false};
    std::thread::id readerThread;
    auto handOver = [&](std::vector<Msg> batch) {
        std::thread reader([&] {
            readerThread = std::this_thread::get_id();
            EXPECT_TRUE(inbox.pushInput(batch, stopping));
        });
        reader.join();
    };
    std::vector<Msg> first;
    first.push_back(tracked(lifetime));
    handOver(std::move(first));

    Inbox::Batch taken;
    ASSERT_EQ(inbox.takeAll(taken, Clock::now()), Kind::Message);
    Inbox::Item item = taken.take();
    ASSERT_NE(msgAs<Tracked>(item.msg), nullptr);
    taken.giveBack(std::move(item.msg));
    // Handed back with the next take, still whole.
    EXPECT_EQ(inbox.takeAll(taken, Clock::now()), Kind::TimedOut);
    EXPECT_FALSE(lifetime.ended);

    handOver(inputs(0, 1));
    EXPECT_TRUE(lifetime.ended);
    EXPECT_EQ(lifetime.endedOn.load(), readerThread);
}

TEST(InboxGiveBack, WhatIsGivenBackToAClosedInboxIsFreedAtOnce) {
    Inbox inbox;
    Lifetime lifetime;
    Inbox::Batch taken;
    taken.giveBack(tracked(lifetime));
    (void)inbox.close();
    EXPECT_EQ(inbox.takeAll(taken, Clock::now()), Kind::Cancelled);
    EXPECT_TRUE(lifetime.ended);
}

TEST(InboxGiveBack, WhatWaitsToBeFreedGoesWithTheClose) {
    Inbox inbox;
    Lifetime lifetime;
    Inbox::Batch taken;
    taken.giveBack(tracked(lifetime));
    EXPECT_EQ(inbox.takeAll(taken, Clock::now()), Kind::TimedOut);
    EXPECT_FALSE(lifetime.ended);
    (void)inbox.close();
    EXPECT_TRUE(lifetime.ended);
}

}  // namespace
}  // namespace searchbox::runtime
