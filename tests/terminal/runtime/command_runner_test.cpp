// Command execution on a bounded set of workers: commands that never finish hold at most that
// many threads, the rest wait their turn in order and run once a worker is free.
#include "terminal/runtime/command_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "terminal/runtime/inbox.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

using namespace std::chrono_literals;

struct Done {
    int index;
};

// Commands that wait until released, noting how many run at once and the order they start in.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int running = 0;
    int mostRunning = 0;
    std::vector<int> started;

    Cmd command(int index) {
        return [this, index] {
            std::unique_lock<std::mutex> lock(mutex);
            started.push_back(index);
            mostRunning = std::max(mostRunning, ++running);
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            --running;
            return Msg(Done{index});
        };
    }
    bool waitStarted(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return started.size() >= count; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(CommandRunner, RunsAtMostTheBoundAtOnceAndTheRestInTurn) {
    auto inbox = std::make_shared<Inbox>();
    Gate gate;
    constexpr int kCommands = 3 * static_cast<int>(CommandRunner::kMaxWorkers) + 1;
    {
        CommandRunner runner(inbox, nullptr);
        runner.start();
        for (int i = 0; i < kCommands; ++i) runner.run(gate.command(i));
        ASSERT_TRUE(gate.waitStarted(CommandRunner::kMaxWorkers));
        {
            // The first ones hold every worker; nothing more starts while they hang.
            std::unique_lock<std::mutex> lock(gate.mutex);
            EXPECT_FALSE(gate.changed.wait_for(
                lock, 100ms, [&] { return gate.started.size() > CommandRunner::kMaxWorkers; }));
            const std::set<int> first(gate.started.begin(), gate.started.end());
            std::set<int> expected;
            for (int i = 0; i < static_cast<int>(CommandRunner::kMaxWorkers); ++i)
                expected.insert(i);
            EXPECT_EQ(first, expected);
        }
        gate.release();
        std::set<int> delivered;
        while (delivered.size() < static_cast<std::size_t>(kCommands)) {
            Inbox::Item item = inbox->wait(std::chrono::steady_clock::now() + 10s);
            ASSERT_EQ(item.kind, Inbox::Item::Kind::Message);
            const Done* done = msgAs<Done>(item.msg);
            ASSERT_NE(done, nullptr);
            delivered.insert(done->index);
        }
        runner.stop();
    }
    EXPECT_EQ(gate.mostRunning, static_cast<int>(CommandRunner::kMaxWorkers));
    inbox->close();
}

}  // namespace
}  // namespace searchbox::runtime
