// The input reader: a thread that reads the input terminal at most 256 bytes at a time and hands
// the bytes to the key decoder, whose messages go to the loop's inbox. It reads its own
// non-blocking opening of the terminal and waits with poll() only when nothing is left to read;
// where the terminal cannot be opened again it waits on a duplicate of the descriptor before each
// read. It hands each read's messages over together and stops reading while the loop is behind
// (the inbox's bound), so a flood of keys waits in the terminal instead of in memory. The end of
// the run wakes either wait: the poll through an eventfd, the inbox's at once. A terminal that
// hangs up (end of input, or EIO) is reported as the hang-up; end of input on anything else
// just stops the reading. It never changes the flags of the descriptor it is given, and closing
// the terminal at the end never pulls a descriptor out from under a read.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "searchbox/core/error.h"

namespace searchbox::runtime {

using namespace searchbox::core;

class Inbox;

class InputReader {
  public:
    // "error creating input reader: <reason>" when the system refuses the descriptors or the
    // thread.
    // `typedAhead` holds bytes of this terminal read before the reader started; they are
    // decoded ahead of its first read.
    static Result<std::unique_ptr<InputReader>> start(int fd, std::shared_ptr<Inbox> inbox,
                                                      std::string typedAhead = {});
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Wakes the reader from its wait; it stops without reporting anything.
    void stop();
    // While held, the terminal is not read: it has been given back to the shell, whose keys
    // they are, and a read from the background would stop the process.
    void hold(bool held);
    // True when the reader has stopped within the time.
    bool waitStopped(std::chrono::milliseconds timeout);

  private:
    struct State;
    explicit InputReader(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace searchbox::runtime
