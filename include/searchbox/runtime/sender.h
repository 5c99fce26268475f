// A way into a run's loop from threads of the client's own: a copyable handle whose send hands
// a message to Update like any other. It never runs the model and never touches the terminal;
// runner.h states the rules of a run that has one.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "searchbox/core/message.h"

namespace searchbox::runtime {

namespace detail {
class SenderChannel;
}  // namespace detail

// Made with makeSender() and given to one run in RunOptions::sender; every copy reaches the same
// run. A default-made Sender belongs to no run: its send returns false.
class Sender {
  public:
    // At most this many sent messages wait for the loop to take them; a send from another thread
    // waits while they do.
    static constexpr std::size_t kBound = 1024;

    Sender() = default;

    // Hands the message to the loop; callable from any thread, not from a signal handler.
    // True when it is queued for Update. Before the run starts it is kept and delivered once the
    // loop runs, in order. While kBound sent messages wait, a send from any thread but the
    // loop's own waits for room (back-pressure: a thread that reads faster than the model keeps
    // up is held, nothing is dropped); on the loop's own thread (Init, Update, View) it never
    // waits. False, quietly and at once, for an empty message, for a sender of no run, once the
    // run has ended or is ending (a send waiting for room then returns false too), and for a
    // sender given to a run after an earlier run had it.
    bool send(core::Msg msg) const;

  private:
    friend class detail::SenderChannel;
    friend Sender makeSender();
    explicit Sender(std::shared_ptr<detail::SenderChannel> channel)
        : channel_(std::move(channel)) {}

    std::shared_ptr<detail::SenderChannel> channel_;
};

// A sender for the run it will be given to.
Sender makeSender();

}  // namespace searchbox::runtime
