// The loop's delayed commands: their timers' deadlines kept on the loop's own clock, so no thread
// is parked on them. A deadline is put off to the first repaint tick at or after it, so a timer
// that runs out wakes the loop on a tick and the frame its message leads to is painted on that
// same wake-up (at most one repaint period late). A timer that finishes, here or cancelled from
// elsewhere, hands a FinishedMsg to the inbox at once, in line with the other messages. Used only
// on the loop; never runs a command on a thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "searchbox/core/timer.h"

namespace searchbox::runtime {

using namespace searchbox::core;

class Inbox;

class DelayedCommands {
  public:
    using Clock = std::chrono::steady_clock;
    // Maps a deadline to the moment the loop wakes for it.
    using Align = std::function<Clock::time_point(Clock::time_point)>;

    // A scheduled timer has finished; the loop takes its command with take(). Never reaches
    // Update.
    struct FinishedMsg {
        std::uint64_t id;
    };
    struct Finished {
        DelayedCommand command;
        bool ranOut;
        // When it finished: its wake-up time when it ran out there, else the moment it was taken.
        Clock::time_point at;
    };

    DelayedCommands(std::shared_ptr<Inbox> inbox, Align align)
        : inbox_(std::move(inbox)), align_(std::move(align)) {}

    void add(DelayedCommand command);
    // The earliest wake-up time of a timer still waiting.
    std::optional<Clock::time_point> nextWake();
    // Runs out every waiting timer whose wake-up time has come, which hands its FinishedMsg to
    // the inbox.
    void expireDue(Clock::time_point now);
    // Whether expireDue would find nothing to run out by `t`.
    bool nothingDueBy(Clock::time_point t) const {
        return wakes_.empty() || wakes_.begin()->first > t;
    }
    // The command that a FinishedMsg names; none when taken already.
    std::optional<Finished> take(std::uint64_t id);
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        DelayedCommand command;
        Clock::time_point wake;
        bool expired = false;  // run out here, at `wake`
    };

    std::shared_ptr<Inbox> inbox_;
    Align align_;
    std::uint64_t nextId_ = 0;
    // Every command until the loop takes it. A cancelled one stays until its FinishedMsg comes
    // up, which may be behind many messages, so the wake-up times are kept in order beside.
    std::map<std::uint64_t, Entry> entries_;
    // Wake-up times of timers that may still be waiting; finished ones are dropped from the front
    // as they are met.
    std::multimap<Clock::time_point, std::uint64_t> wakes_;
};

}  // namespace searchbox::runtime
