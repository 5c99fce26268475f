#include "terminal/runtime/delayed_commands.h"

#include <utility>

#include "terminal/core/timer_control.h"
#include "terminal/runtime/inbox.h"

namespace searchbox::runtime {

using namespace searchbox::core;

void DelayedCommands::add(DelayedCommand command) {
    if (!command.timer) return;
    const std::uint64_t id = nextId_++;
    const std::shared_ptr<Timer> timer = command.timer;
    const Clock::time_point wake = align_(timer->deadline());
    entries_.emplace(id, Entry{std::move(command), wake});
    wakes_.emplace(wake, id);
    // The inbox is held weakly: a timer kept by the model after the run must not keep it alive.
    TimerControl::onFinished(*timer, [weak = std::weak_ptr<Inbox>(inbox_), id] {
        if (const std::shared_ptr<Inbox> inbox = weak.lock()) inbox->push(FinishedMsg{id});
    });
}

std::optional<DelayedCommands::Clock::time_point> DelayedCommands::nextWake() {
    while (!wakes_.empty()) {
        const auto front = wakes_.begin();
        const auto entry = entries_.find(front->second);
        if (entry != entries_.end() && !entry->second.expired &&
            entry->second.command.timer->waiting())
            return front->first;
        wakes_.erase(front);
    }
    return std::nullopt;
}

void DelayedCommands::expireDue(Clock::time_point now) {
    while (!wakes_.empty() && wakes_.begin()->first <= now) {
        const std::uint64_t id = wakes_.begin()->second;
        wakes_.erase(wakes_.begin());
        const auto entry = entries_.find(id);
        if (entry == entries_.end() || entry->second.expired) continue;
        entry->second.expired = true;
        // Hands a FinishedMsg over for every scheduling of this timer; nothing when it has
        // finished already, as its message is on the way.
        TimerControl::runOut(*entry->second.command.timer);
    }
}

std::optional<DelayedCommands::Finished> DelayedCommands::take(std::uint64_t id) {
    const auto found = entries_.find(id);
    if (found == entries_.end()) return std::nullopt;
    Entry entry = std::move(found->second);
    entries_.erase(found);
    const bool ranOut = entry.command.timer->ranOut();
    const Clock::time_point at = entry.expired && ranOut ? entry.wake : Clock::now();
    return Finished{std::move(entry.command), ranOut, at};
}

}  // namespace searchbox::runtime
