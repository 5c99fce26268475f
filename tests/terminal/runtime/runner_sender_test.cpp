// Messages sent into real runs from other threads, each run in a forked child under a
// pseudo-terminal: threads started before the run reaching Update in their order beside the
// keys, sends from Update and from a command past the bound leaving the loop free, a flooding
// thread held while the loop is busy, and a thread that outlives the run sending nothing more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "searchbox/core/command.h"
#include "searchbox/input/key_event.h"
#include "searchbox/runtime/runner.h"
#include "searchbox/runtime/sender.h"
#include "support/forked_run.h"
#include "support/pty_session.h"

namespace searchbox::runtime {

using namespace searchbox::core;
using namespace searchbox::input;
namespace {

using test::PtySession;
using test::quietTerminal;

constexpr int kBound = static_cast<int>(Sender::kBound);

void writeLine(const std::string& line) {
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

// Runs the model with the sender as main would; the exit status main would have.
template <class Model>
int runWith(Model start, const Sender& sender) {
    RunResult<Model> result =
        run(std::move(start), RunOptions{.altScreen = true, .sender = sender});
    if (!result.error) return 0;
    writeLine("Error: " + result.error->text + "\n");
    return 1;
}

// A line read by a thread of the client's: which thread and its number in that thread's order.
struct Line {
    int thread = 0;
    int n = 0;
};

bool isKey(const Msg& msg, std::string_view name) {
    const KeyEvent* key = msgAs<KeyEvent>(msg);
    return key && keyNameIs(*key, name);
}

std::string gResult;

// Counts the lines of every thread, each of which must come next in its thread's order.
struct LinesModel {
    int threads = 0;
    int each = 0;
    std::vector<int> next;
    int total = 0;
    bool keySeen = false;

    Cmd Init() { return {}; }
    Cmd Update(const Msg& msg) {
        if (const Line* line = msgAs<Line>(msg)) {
            int& expected = next[static_cast<std::size_t>(line->thread)];
            if (line->n != expected && gResult == "in order")
                gResult = "thread " + std::to_string(line->thread) + " sent " +
                          std::to_string(expected) + " before " + std::to_string(line->n);
            expected = line->n + 1;
            ++total;
        }
        if (isKey(msg, "x")) keySeen = true;
        return total == threads * each && keySeen ? quit() : Cmd{};
    }
    std::string View() const { return "lines " + std::to_string(total); }
};

TEST(RunnerSender, ThreadsStartedBeforeTheRunReachUpdateInTheirOrderBesideTheKeys) {
    constexpr int kThreads = 3;
    constexpr int kEach = 5000;
    auto session = PtySession::forkFunction(
        [] {
            gResult = "in order";
            const Sender sender = makeSender();
            // Started before the run: what they send first waits for it.
            std::vector<std::thread> readers;
            std::atomic<int> refused{0};
            for (int t = 0; t < kThreads; ++t)
                readers.emplace_back([sender, t, &refused] {
                    for (int i = 0; i < kEach; ++i)
                        if (!sender.send(Line{t, i})) ++refused;
                });
            LinesModel model{kThreads, kEach, std::vector<int>(kThreads, 0)};
            const int status = runWith(std::move(model), sender);
            for (std::thread& reader : readers) reader.join();
            writeLine("RESULT " + gResult + " refused " + std::to_string(refused.load()) + "\n");
            return status;
        },
        quietTerminal());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("lines "));
    session->write("x");
    const auto status = session->waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_NE(session->output().find("RESULT in order refused 0"), std::string::npos)
        << session->output();
}

struct Burst {
    int from = 0;
};

// Sends past the bound from the loop's own thread (Update) and from a command's worker; either
// waiting for the loop would hang the run.
struct SelfSendingModel {
    Sender sender;
    int got = 0;
    bool burstSent = false;

    Cmd Init() {
        return [sender = sender] {
            for (int i = 0; i < 3 * kBound; ++i)
                if (!sender.send(Burst{1})) return Msg(Burst{-1});
            return Msg();
        };
    }
    Cmd Update(const Msg& msg) {
        if (const Burst* burst = msgAs<Burst>(msg)) {
            if (burst->from < 0) gResult = "a command's send was refused";
            ++got;
        }
        if (got == 1 && !burstSent) {
            burstSent = true;
            for (int i = 0; i < 3 * kBound; ++i)
                if (!sender.send(Burst{2})) gResult = "a send from Update was refused";
        }
        return got == 6 * kBound ? quit() : Cmd{};
    }
    std::string View() const { return "got " + std::to_string(got); }
};

TEST(RunnerSender, SendsFromUpdateAndFromACommandPastTheBoundLeaveTheLoopFree) {
    auto session = PtySession::forkFunction(
        [] {
            gResult = "fine";
            const Sender sender = makeSender();
            const int status = runWith(SelfSendingModel{sender}, sender);
            writeLine("RESULT " + gResult + "\n");
            return status;
        },
        quietTerminal());
    ASSERT_NE(session, nullptr);
    const auto status = session->waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "the loop waited for itself";
    EXPECT_EQ(status->code, 0);
    EXPECT_NE(session->output().find("RESULT fine"), std::string::npos) << session->output();
}

std::atomic<int> gSent{0};
int gSentWhileBusy = 0;

// The first line keeps the loop busy until the flooding thread has sent a bound's worth, and a
// while longer: however long the loop is behind, the thread gets no further than the bound past
// what the loop took.
struct BusyModel {
    int total = 0;
    int count = 0;

    Cmd Init() { return {}; }
    Cmd Update(const Msg& msg) {
        if (!msgAs<Line>(msg)) return {};
        if (total++ == 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (gSent.load() < kBound && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            gSentWhileBusy = gSent.load();
        }
        return total == count ? quit() : Cmd{};
    }
    std::string View() const { return "lines " + std::to_string(total); }
};

TEST(RunnerSender, AFloodingThreadIsHeldWhileTheLoopIsBusy) {
    constexpr int kFlood = 100000;
    auto session = PtySession::forkFunction(
        [] {
            const Sender sender = makeSender();
            std::thread flood([sender] {
                for (int i = 0; i < kFlood; ++i)
                    if (sender.send(Line{0, i})) ++gSent;
            });
            const int status = runWith(BusyModel{0, kFlood}, sender);
            flood.join();
            writeLine("RESULT held at " + std::to_string(gSentWhileBusy) + " sent " +
                      std::to_string(gSent.load()) + "\n");
            return status;
        },
        quietTerminal());
    ASSERT_NE(session, nullptr);
    const auto status = session->waitExit(std::chrono::seconds(120));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    const std::string& out = session->output();
    const std::size_t result = out.find("RESULT held at ");
    ASSERT_NE(result, std::string::npos) << out;
    const int held = std::stoi(out.substr(result + 15));
    // What the loop took with the first line and a whole bound behind it, at most.
    EXPECT_GE(held, kBound);
    EXPECT_LE(held, 2 * kBound + 1);
    EXPECT_NE(out.find("sent " + std::to_string(kFlood), result), std::string::npos) << out;
}

// Ends after a hundred lines while its thread goes on sending until it is refused.
struct HundredModel {
    int total = 0;

    Cmd Init() { return {}; }
    Cmd Update(const Msg& msg) {
        if (msgAs<Line>(msg)) ++total;
        return total == 100 ? quit() : Cmd{};
    }
    std::string View() const { return "lines " + std::to_string(total); }
};

TEST(RunnerSender, AThreadThatOutlivesTheRunIsRefusedQuietlyFromItsEnd) {
    auto session = PtySession::forkFunction(
        [] {
            Sender sender = makeSender();
            std::atomic<bool> runReturned{false};
            std::atomic<int> acceptedAfterEnd{0};
            std::atomic<int> refusedAfterEnd{0};
            std::thread outliving(
                [copy = sender, &runReturned, &acceptedAfterEnd, &refusedAfterEnd] {
                    for (int i = 0;; ++i) {
                        const bool ended = runReturned.load();
                        const bool accepted = copy.send(Line{0, i});
                        if (ended) (accepted ? acceptedAfterEnd : refusedAfterEnd)++;
                        if (refusedAfterEnd.load() == 10) return;
                        if (!accepted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                });
            const int status = runWith(HundredModel{}, sender);
            runReturned = true;
            outliving.join();
            const bool mainRefused = !sender.send(Line{1, 0});
            sender = Sender{};
            writeLine("RESULT accepted after the end " + std::to_string(acceptedAfterEnd.load()) +
                      " refused by main " + (mainRefused ? "yes" : "no") + "\n");
            return status;
        },
        quietTerminal());
    ASSERT_NE(session, nullptr);
    const auto status = session->waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    EXPECT_NE(session->output().find("RESULT accepted after the end 0 refused by main yes"),
              std::string::npos)
        << session->output();
    EXPECT_NE(session->output().find(test::kEndSequences), std::string::npos);
}

}  // namespace
}  // namespace searchbox::runtime
