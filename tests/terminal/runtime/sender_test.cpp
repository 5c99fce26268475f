// The client's sender and its channel into the loop's inbox, with this thread as the loop: what
// is sent before the run comes first and in order, the messages of several threads each in their
// order, a flooding thread held at the bound and let go by the loop's takes, the loop's own
// thread never held, and every send false once the run has ended, a held one included.
#include "searchbox/runtime/sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "terminal/runtime/inbox.h"
#include "terminal/runtime/sender_channel.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = Inbox::Item::Kind;
using detail::SenderChannel;

constexpr auto kPatience = 10s;
constexpr int kBound = static_cast<int>(Sender::kBound);

// A sent message: which thread sent it and its number in that thread's order.
struct Sent {
    int thread = 0;
    int n = 0;
};

template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The next sent message the loop takes, if one comes within the patience.
std::optional<Sent> takeSent(Inbox& inbox) {
    Inbox::Item item = inbox.wait(Clock::now() + kPatience);
    if (item.kind != Kind::Message || !item.sent) return std::nullopt;
    const Sent* sent = msgAs<Sent>(item.msg);
    if (!sent) return std::nullopt;
    return *sent;
}

// A thread that sends `count` messages as fast as it may, counting those taken.
class Flood {
  public:
    Flood(const Sender& sender, int count, int thread = 0) {
        thread_ = std::thread([this, sender, count, thread] {
            for (int i = 0; i < count; ++i) {
                if (!sender.send(Sent{thread, i})) {
                    refused_ = true;
                    break;
                }
                ++sent_;
            }
            done_ = true;
        });
    }
    ~Flood() { join(); }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    int sent() const { return sent_.load(); }
    bool done() const { return done_.load(); }
    bool refused() const { return refused_.load(); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::atomic<int> sent_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> refused_{false};
    std::thread thread_;
};

TEST(Sender, SendsNothingWithoutARunOrWithAnEmptyMessage) {
    EXPECT_FALSE(Sender{}.send(Sent{}));
    EXPECT_FALSE(makeSender().send(Msg{}));
    auto inbox = std::make_shared<Inbox>();
    EXPECT_FALSE(SenderChannel::attach(Sender{}, inbox).active());
}

TEST(Sender, WhatIsSentBeforeTheRunComesFirstInOrder) {
    const Sender sender = makeSender();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sender.send(Sent{0, i}));
    auto inbox = std::make_shared<Inbox>();
    ASSERT_TRUE(inbox->push(Sent{1, 0}));  // handed over by the runner before the start
    const SenderChannel::Attachment attachment = SenderChannel::attach(sender, inbox);
    ASSERT_TRUE(sender.send(Sent{0, 3}));
    // The runner's own message was there before the sender's were handed on.
    Inbox::Item first = inbox->wait(Clock::now() + kPatience);
    ASSERT_EQ(first.kind, Kind::Message);
    EXPECT_FALSE(first.sent);
    for (int i = 0; i < 4; ++i) {
        const std::optional<Sent> sent = takeSent(*inbox);
        ASSERT_TRUE(sent) << i;
        EXPECT_EQ(sent->n, i);
    }
}

TEST(Sender, MessagesOfSeveralThreadsArriveEachInItsOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 20000;
    const Sender sender = makeSender();
    auto inbox = std::make_shared<Inbox>();
    const SenderChannel::Attachment attachment = SenderChannel::attach(sender, inbox);
    std::vector<std::unique_ptr<Flood>> floods;
    for (int t = 0; t < kThreads; ++t) floods.push_back(std::make_unique<Flood>(sender, kEach, t));
    // The loop takes them in batches, as the runner does.
    std::vector<int> next(kThreads, 0);
    int taken = 0;
    Inbox::Batch batch;
    while (taken < kThreads * kEach) {
        ASSERT_EQ(inbox->takeAll(batch, Clock::now() + kPatience), Kind::Message)
            << "taken " << taken;
        while (!batch.empty()) {
            const Inbox::Item item = batch.take();
            const Sent* sent = msgAs<Sent>(item.msg);
            ASSERT_TRUE(sent && item.sent);
            ASSERT_EQ(sent->n, next[static_cast<std::size_t>(sent->thread)]++)
                << "thread " << sent->thread;
            ++taken;
        }
    }
    for (auto& flood : floods) {
        flood->join();
        EXPECT_FALSE(flood->refused());
    }
}

TEST(Sender, AFloodingThreadIsHeldAtTheBoundAndLetGoByTheLoopsTakes) {
    const Sender sender = makeSender();
    auto inbox = std::make_shared<Inbox>();
    const SenderChannel::Attachment attachment = SenderChannel::attach(sender, inbox);
    Flood flood(sender, 3 * kBound);
    ASSERT_TRUE(eventually([&] { return inbox->sentHeldBack(); }));
    EXPECT_EQ(flood.sent(), kBound);
    // Keys and commands have bounds of their own: a held sender holds none of them up.
    ASSERT_TRUE(inbox->push(Sent{9, 0}));
    int next = 0;
    const auto inOrder = [&next](const Inbox::Item& item) {
        const Sent* sent = msgAs<Sent>(item.msg);
        return sent && (sent->thread != 0 || sent->n == next++);
    };
    // One taken, one more let in.
    ASSERT_TRUE(inOrder(inbox->wait(Clock::now() + kPatience)));
    ASSERT_TRUE(eventually([&] { return flood.sent() == kBound + 1 && inbox->sentHeldBack(); }));
    // Everything taken at once lets a whole bound more in.
    Inbox::Batch batch;
    ASSERT_EQ(inbox->takeAll(batch, Clock::now() + kPatience), Kind::Message);
    ASSERT_TRUE(
        eventually([&] { return flood.sent() == 2 * kBound + 1 && inbox->sentHeldBack(); }));
    while (next < 3 * kBound) {
        while (!batch.empty()) ASSERT_TRUE(inOrder(batch.take())) << next;
        if (next < 3 * kBound) {
            ASSERT_EQ(inbox->takeAll(batch, Clock::now() + kPatience), Kind::Message) << next;
        }
    }
    flood.join();
    EXPECT_FALSE(flood.refused());
}

TEST(Sender, BeforeTheRunTheBoundHoldsTooUntilTheRunStarts) {
    const Sender sender = makeSender();
    Flood flood(sender, kBound + 10);
    ASSERT_TRUE(eventually([&] { return flood.sent() == kBound; }));
    // Held, not dropped: a sender beyond the bound waits for the loop that will take them.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(flood.sent(), kBound);
    auto inbox = std::make_shared<Inbox>();
    const SenderChannel::Attachment attachment = SenderChannel::attach(sender, inbox);
    for (int i = 0; i < kBound + 10; ++i) {
        const std::optional<Sent> sent = takeSent(*inbox);
        ASSERT_TRUE(sent) << i;
        ASSERT_EQ(sent->n, i);
    }
    flood.join();
    EXPECT_TRUE(flood.done());
    EXPECT_FALSE(flood.refused());
}

TEST(Sender, TheLoopsOwnThreadIsNeverHeld) {
    const Sender sender = makeSender();
    auto inbox = std::make_shared<Inbox>();
    // This thread attaches, so it is the loop's: sends past the bound would wait for itself.
    const SenderChannel::Attachment attachment = SenderChannel::attach(sender, inbox);
    for (int i = 0; i < 3 * kBound; ++i) ASSERT_TRUE(sender.send(Sent{0, i}));
    // Another thread is still held by what the loop queued.
    Flood flood(sender, 1, 1);
    ASSERT_TRUE(eventually([&] { return inbox->sentHeldBack(); }));
    EXPECT_EQ(flood.sent(), 0);
    Inbox::Batch batch;
    ASSERT_EQ(inbox->takeAll(batch, Clock::now() + kPatience), Kind::Message);
    flood.join();
    EXPECT_EQ(flood.sent(), 1);
}

// How a run ends for a sender: the run's attachment dropped, or a fault cancelling the run.
enum class End { Dropped, Fault };

class SenderEnd : public testing::TestWithParam<End> {};

TEST_P(SenderEnd, EndsEverySendAHeldOneAndLaterOnesIncluded) {
    const Sender sender = makeSender();
    auto inbox = std::make_shared<Inbox>();
    auto attachment = std::make_optional(SenderChannel::attach(sender, inbox));
    Flood flood(sender, kBound + 1);
    ASSERT_TRUE(eventually([&] { return inbox->sentHeldBack(); }));
    if (GetParam() == End::Dropped) {
        attachment.reset();
    } else {
        ASSERT_TRUE(inbox->reportFault(Error{"fault"}));
    }
    ASSERT_TRUE(eventually([&] { return flood.done(); })) << "the held send still waits";
    EXPECT_TRUE(flood.refused());
    EXPECT_EQ(flood.sent(), kBound);
    EXPECT_FALSE(sender.send(Sent{}));
}

INSTANTIATE_TEST_SUITE_P(Sender, SenderEnd, testing::Values(End::Dropped, End::Fault),
                         [](const testing::TestParamInfo<End>& info) {
                             return std::string(info.param == End::Dropped ? "RunEnded" : "Fault");
                         });

TEST(Sender, AThreadThatOutlivesTheRunSendsNothingAndASecondRunIgnoresTheSender) {
    Sender sender = makeSender();
    std::atomic<bool> go{false};
    std::atomic<int> accepted{0};
    std::thread late;
    {
        auto inbox = std::make_shared<Inbox>();
        const SenderChannel::Attachment attachment = SenderChannel::attach(sender, inbox);
        late = std::thread([copy = sender, &go, &accepted] {
            while (!go.load()) std::this_thread::sleep_for(1ms);
            for (int i = 0; i < 100; ++i)
                if (copy.send(Sent{0, i})) ++accepted;
        });
    }
    // The run, its inbox and the main copy are gone; the thread's copy still works, quietly.
    sender = Sender{};
    go = true;
    late.join();
    EXPECT_EQ(accepted.load(), 0);

    const Sender used = makeSender();
    {
        auto first = std::make_shared<Inbox>();
        const SenderChannel::Attachment attachment = SenderChannel::attach(used, first);
    }
    auto second = std::make_shared<Inbox>();
    EXPECT_FALSE(SenderChannel::attach(used, second).active());
    EXPECT_FALSE(used.send(Sent{}));
}

}  // namespace
}  // namespace searchbox::runtime
