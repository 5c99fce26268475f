#include "terminal/runtime/command_runner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "terminal/runtime/fault_report.h"
#include "terminal/runtime/inbox.h"
#include "terminal/runtime/thread.h"

namespace searchbox::runtime {

using namespace searchbox::core;

struct CommandRunner::State {
    std::shared_ptr<Inbox> inbox;
    FaultHandler onFault;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Cmd> queued;
    std::size_t workers = 0;  // alive
    std::size_t idle = 0;     // alive and waiting for a command
    bool started = false;
    bool stopped = false;
};

namespace {

void work(const std::shared_ptr<CommandRunner::State>& state);

// Makes sure a queued command finds a worker, while there are fewer than the most; the rest
// wait their turn. Called with the mutex held.
void spawnIfNeeded(const std::shared_ptr<CommandRunner::State>& state) {
    while (state->started && !state->stopped && state->queued.size() > state->idle &&
           state->workers < CommandRunner::kMaxWorkers) {
        ++state->idle;  // counted before it runs, so the next check sees it
        ++state->workers;
        Result<Thread> worker = Thread::start([state] { work(state); });
        if (worker.ok()) {
            worker.value().detach();
        } else {
            --state->idle;
            --state->workers;
            // The system refuses threads now: the commands wait for a worker still alive, and
            // with none they are dropped, yielding nothing.
            if (state->workers == 0) state->queued.clear();
            return;
        }
    }
}

// The command's message, or none when it threw: the fault is reported instead.
std::optional<Msg> runCaught(const CommandRunner::State& state, const Cmd& command) {
    try {
        return std::optional<Msg>(std::in_place, command());
    } catch (...) {
        if (state.onFault) state.onFault(describeCurrentException());
        return std::nullopt;
    }
}

void work(const std::shared_ptr<CommandRunner::State>& state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        state->ready.wait(lock, [&] { return state->stopped || !state->queued.empty(); });
        if (state->stopped) {
            --state->idle;
            --state->workers;
            return;
        }
        Cmd command = std::move(state->queued.front());
        state->queued.pop_front();
        --state->idle;
        lock.unlock();
        if (std::optional<Msg> msg = runCaught(*state, command))
            state->inbox->push(std::move(*msg));
        // Whatever the command holds is freed before the lock is taken again.
        command = nullptr;
        lock.lock();
        ++state->idle;
    }
}

}  // namespace

CommandRunner::CommandRunner(std::shared_ptr<Inbox> inbox, FaultHandler onFault)
    : state_(std::make_shared<State>()) {
    state_->inbox = std::move(inbox);
    state_->onFault = std::move(onFault);
}

CommandRunner::~CommandRunner() {
    stop();
}

void CommandRunner::run(Cmd command) {
    if (!command) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopped) return;
        state_->queued.push_back(std::move(command));
        spawnIfNeeded(state_);
    }
    state_->ready.notify_one();
}

void CommandRunner::start() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->started = true;
        spawnIfNeeded(state_);
    }
    state_->ready.notify_all();
}

void CommandRunner::stop() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopped) return;
        state_->stopped = true;
        state_->queued.clear();
    }
    state_->ready.notify_all();
}

}  // namespace searchbox::runtime
