// The input reader: a thread that waits on the input terminal with poll(), reads at most 256
// bytes at a time and hands them to the key decoder, whose messages go to the loop's inbox. The
// end of the run wakes it through an eventfd. It reads its own duplicate of the descriptor, so
// closing the terminal at the end never pulls a descriptor out from under a read.
#pragma once

#include <chrono>
#include <memory>

#include "terminal/error.h"

namespace sb::terminal {

class Inbox;

class InputReader {
  public:
    // "error creating input reader: <reason>" when the system refuses the descriptors or the
    // thread.
    static Result<std::unique_ptr<InputReader>> start(int fd, std::shared_ptr<Inbox> inbox);
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Wakes the reader from its wait; it stops without reporting anything.
    void stop();
    // True when the reader has stopped within the time.
    bool waitStopped(std::chrono::milliseconds timeout);

  private:
    struct State;
    explicit InputReader(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace sb::terminal
