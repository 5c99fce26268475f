// Signal watching: SIGINT and SIGTERM until the first of them, and SIGWINCH while size watching
// is on. The handlers only write one byte to a pipe; a watcher thread turns the bytes into
// calls, so nothing but async-signal-safe work happens inside a handler. The handlers catch from
// the start on; the thread may come later, as what they catch waits in the pipe.
#pragma once

#include <functional>
#include <memory>

#include "terminal/core/error.h"

namespace sb::terminal {

class SignalWatch {
  public:
    struct Handlers {
        std::function<void()> interrupt;  // SIGINT
        std::function<void()> terminate;  // SIGTERM
        std::function<void()> resize;     // SIGWINCH; signals that arrive meanwhile are merged
    };

    // Installs the SIGINT and SIGTERM handlers.
    static Result<std::unique_ptr<SignalWatch>> start(Handlers handlers);
    // Starts the watcher thread, which makes the calls for what was caught so far and from now
    // on. Making a thread takes a while: the start of a run does it once the terminal is set up.
    Status startWatcher();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Starts watching SIGWINCH.
    void watchResize();
    // Puts every disposition back and ends the watcher thread; nothing is called afterwards.
    void stop();

  private:
    struct State;
    explicit SignalWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace sb::terminal
