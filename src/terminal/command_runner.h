// Command execution: every command but a delayed one (whose timer the loop keeps itself) runs
// beside the loop on a worker of its own and hands what it yields to the loop's inbox. Workers
// are kept for the next command instead of ending, so idle ones cost nothing. At the end of a run
// nothing is waited for or stopped: workers still running keep what they touch alive and their
// messages are dropped by the closed inbox.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "terminal/command.h"

namespace sb::terminal {

class Inbox;

class CommandRunner {
  public:
    // Called on the worker when a command throws, with the exception's description.
    using FaultHandler = std::function<void(const std::string& description)>;

    CommandRunner(std::shared_ptr<Inbox> inbox, FaultHandler onFault);
    ~CommandRunner();
    CommandRunner(const CommandRunner&) = delete;
    CommandRunner& operator=(const CommandRunner&) = delete;

    // Starts the command now, or once start() is called; an absent command is ignored.
    void run(Cmd command);
    void start();
    // Nothing more is started; idle workers end.
    void stop();

    struct State;  // shared with the workers

  private:
    std::shared_ptr<State> state_;
};

}  // namespace sb::terminal
