// The loop's inbox: messages and run errors handed over from beside the loop, in the order they
// arrive, and the cancellation of the run. Once closed it takes nothing more, so commands still
// running at the end can hand over safely; what they yield is dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "terminal/error.h"
#include "terminal/message.h"

namespace sb::terminal {

// SIGINT's request: ends the loop with "program was interrupted". Never reaches Update.
struct InterruptMsg {};

class Inbox {
  public:
    struct Item {
        enum class Kind { Message, Error, Cancelled, TimedOut };
        Kind kind = Kind::Message;
        Msg msg;
        Error error;
    };

    // False once the run is ending.
    bool push(Msg msg);
    // A run error in line with the messages (a failed read, a failed size query).
    bool pushError(Error error);
    // A fault beside the loop: held apart and the run cancelled at once. Only the first fault is
    // held; false when one is held already or the run is ending.
    bool reportFault(Error error);

    // The next item; a cancellation comes before anything still queued.
    Item wait();
    // The same, or TimedOut once `until` has come with nothing to take (no limit without one).
    Item wait(std::optional<std::chrono::steady_clock::time_point> until);

    // A fault held from beside the loop, if any.
    std::optional<Error> pendingError() const;
    // Nothing more is taken; returns the held fault, if any.
    std::optional<Error> close();
    bool closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
    std::optional<Error> pending_;
    bool cancelled_ = false;
    bool closed_ = false;
};

}  // namespace sb::terminal
