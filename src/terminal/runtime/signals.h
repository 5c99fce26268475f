// Signal watching: SIGINT and SIGTERM until the first of them, SIGWINCH while size watching is
// on, and SIGTSTP and SIGCONT once the terminal is taken until it has been given back at the end.
// The handlers only write one byte to a pipe (and note stops and continues in atomics); a
// watcher thread turns the bytes into calls, so nothing but async-signal-safe work happens inside
// a handler. The handlers catch from the start on; the thread may come later, as what they catch
// waits in the pipe. Stops and continues count by their net state, as the kernel's own do: a
// stop that a later SIGCONT overtook is dropped, however many of either wait in the pipe. The
// watched signals are unblocked for the run, whatever mask the launcher left, and the mask is put
// back when the watch is destroyed.
#pragma once

#include <functional>
#include <memory>

#include "searchbox/core/error.h"

namespace searchbox::runtime {

using namespace searchbox::core;

class SignalWatch {
  public:
    struct Handlers {
        std::function<void()> interrupt;  // SIGINT
        std::function<void()> terminate;  // SIGTERM
        std::function<void()> resize;     // SIGWINCH; signals that arrive meanwhile are merged
        // SIGTSTP: the terminal is given back; the watcher then stops the process as the
        // signal's default would.
        std::function<void()> suspend;
        // SIGCONT, and a stop that did not happen (the system drops stop signals to a process
        // group no shell waits for). False while the terminal is left to the shell (the process
        // runs in the background): it is called again now and then until it gives true.
        std::function<bool()> resume;
    };

    // Installs the SIGINT and SIGTERM handlers.
    static Result<std::unique_ptr<SignalWatch>> start(Handlers handlers);

    // What ended a wait for the foreground.
    enum class Awaited { Ready, Interrupt, Terminate };
    // Before the watcher thread starts, on the caller's thread: waits until `ready` gives true
    // (looked at now and then) or SIGINT or SIGTERM comes, whichever is first. A request ends
    // the wait without its handler being called.
    Awaited awaitReady(const std::function<bool()>& ready);
    // Starts the watcher thread, which makes the calls for what was caught so far and from now
    // on. Making a thread takes a while: the start of a run does it once the terminal is set up.
    Status startWatcher();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Starts watching SIGWINCH.
    void watchResize();
    // Starts watching SIGTSTP (unless it was ignored when the run began) and SIGCONT.
    void watchJobControl();
    // Puts the dispositions of SIGINT, SIGTERM and SIGWINCH back and ends the watcher thread;
    // nothing is called afterwards. SIGTSTP and SIGCONT stay caught: a stop that comes while
    // the end gives the terminal back waits for releaseStops. The signal mask stays as the run
    // had it until the watch is destroyed, so that a second SIGINT still ends the process at
    // once while the end gives the terminal back.
    void stop();
    // Once the terminal has been given back: SIGTSTP and SIGCONT as they were, and a stop caught
    // since the watcher ended (and not overtaken by a SIGCONT) taken now, as the signal's
    // disposition would have taken it, unless SIGINT or SIGTERM asked for the end.
    void releaseStops();

  private:
    struct State;
    explicit SignalWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace searchbox::runtime
