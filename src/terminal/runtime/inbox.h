// The loop's inbox: messages and run errors handed over from beside the loop, in the order they
// arrive, and the cancellation of the run. Once closed it takes nothing more, so commands still
// running at the end can hand over safely; what they yield is dropped. Only the input reader and
// the client's sending threads ever wait here for room, each against a bound of its own:
// commands, signals and size reports are never held up by a flood of keys or sent messages.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "searchbox/core/error.h"
#include "searchbox/core/message.h"

namespace searchbox::runtime {

using namespace searchbox::core;

// SIGINT's request: ends the loop with "program was interrupted". Never reaches Update.
struct InterruptMsg {};

class Inbox {
  public:
    // The input reader stops reading while more of its messages than this wait in the inbox; the
    // bytes stay in the terminal's own buffer, which slows the sender. With the loop's batch
    // (below), the messages it has given back and one read's messages on the way, a small
    // multiple of this many input messages is held in all, whatever arrives.
    static constexpr std::size_t kInputBound = 1024;
    // A thread sending through a Sender waits while this many sent messages wait in the inbox.
    static constexpr std::size_t kSentBound = 1024;

    struct Item {
        enum class Kind { Message, Error, Cancelled, TimedOut };
        Kind kind = Kind::Message;
        Msg msg;
        Error error;
        // Handed over by the input reader: a key event or another input message, never one of
        // the runner's own.
        bool input = false;
        // Sent by the client through a Sender: it goes to Update as it is, and the runner acts
        // on none of them.
        bool sent = false;
    };

    // Items taken by the loop all at once and handled one at a time, in order.
    class Batch {
      public:
        bool empty() const { return next_ == items_.size(); }
        // The next item, where it lies in the batch: good until the batch is filled again. Only
        // when not empty.
        Item& take();
        // An input message the loop is done with. One that holds memory of its own (a long
        // text) goes back with the next take, and the input reader, which made it, frees it:
        // memory freed on the thread that allocated it stays on the allocator's fast path on both
        // sides. A key of a few characters lies wholly in its Msg and is simply dropped.
        void giveBack(Msg&& msg);

      private:
        friend class Inbox;
        std::vector<Item> items_;
        std::size_t next_ = 0;
        std::vector<Msg> spent_;
    };

    // False once the run is ending.
    bool push(Msg msg);
    // A run error in line with the messages (a failed read, a failed size query).
    bool pushError(Error error);
    // A fault beside the loop: held apart and the run cancelled at once. Only the first fault is
    // held; false when one is held already or the run is ending.
    bool reportFault(Error error);

    // The input reader's hand-over of one read's messages, in order; `messages` is left empty.
    // The messages the loop has given back are freed here, on the reader's thread. Then, while
    // more than kInputBound input messages wait, it waits for the loop to take them.
    // The wait ends at once when the run is cancelled or closed, or once `stopping` is set and
    // wakeInput() called. False when the run is ending (the messages are dropped) or the wait was
    // ended by `stopping`.
    bool pushInput(std::vector<Msg>& messages, const std::atomic<bool>& stopping);
    // A message sent by the client. With `mayWait`, it first waits while kSentBound sent messages
    // wait, until the loop takes them or the run ends; without it (the loop's own thread, which
    // would wait for itself) it is queued at once. False when the run is ending.
    bool pushSent(Msg msg, bool mayWait);

    // Wakes a pushInput waiting for room, so that it sees its `stopping` flag.
    void wakeInput();
    // Whether the input reader, or a sending thread, waits for room now.
    bool inputHeldBack() const;
    bool sentHeldBack() const;

    // The next item; a cancellation comes before anything still queued.
    Item wait();
    // The same, or TimedOut once `until` has come with nothing to take (no limit without one).
    Item wait(std::optional<std::chrono::steady_clock::time_point> until);
    // Everything queued, moved into an empty `batch`, waiting as wait() does when nothing is.
    // Message when items were taken (or the batch still holds some: then nothing is taken);
    // Cancelled or TimedOut with nothing taken.
    Item::Kind takeAll(Batch& batch, std::optional<std::chrono::steady_clock::time_point> until);

    // Whether the run is cancelled, without the lock: the loop asks before each item it took.
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // A fault held from beside the loop, if any.
    std::optional<Error> pendingError() const;
    // Nothing more is taken; returns the held fault, if any.
    std::optional<Error> close();
    bool closed() const;

  private:
    using Clock = std::chrono::steady_clock;

    // With mutex_ held: waits for an item or the cancellation; false on time-out.
    bool waitReady(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until);
    // With mutex_ held: `count` input messages have left the inbox. True when the reader waits
    // and now has room.
    bool inputTaken(std::size_t count);
    // With mutex_ held: `count` sent messages have left the inbox. True when a sender waits and
    // now has room.
    bool sentTaken(std::size_t count);
    // Appends one item if the inbox is open, waking the loop only when it sleeps.
    bool append(Item item);
    // With mutex_ held.
    bool readerMayGoOn(const std::atomic<bool>& stopping) const;

    mutable std::mutex mutex_;
    std::condition_variable ready_;     // the loop's
    std::condition_variable room_;      // the input reader's
    std::condition_variable sentRoom_;  // the sending threads'
    std::vector<Item> items_;
    std::size_t head_ = 0;    // items_ before it are taken
    std::vector<Msg> spent_;  // given back by the loop, for the input reader to free
    std::size_t inputQueued_ = 0;
    std::size_t sentQueued_ = 0;
    std::optional<Error> pending_;
    // Threads asleep on each condition: a hand-over wakes nobody who is not.
    int loopWaiters_ = 0;
    int inputWaiters_ = 0;
    int sentWaiters_ = 0;
    // Written with mutex_ held; read without it by cancelled().
    std::atomic<bool> cancelled_{false};
    bool closed_ = false;
};

}  // namespace searchbox::runtime
