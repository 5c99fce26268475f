// Command execution: every command that needs a thread runs beside the loop on one of at most
// kMaxWorkers workers and hands what it yields to the loop's inbox; the rest wait their turn in
// order, so commands that never finish (a clipboard program that hangs) cannot pile up threads.
// Workers are kept for the next command instead of ending, so idle ones cost nothing. A system
// that refuses a thread never ends the run. At the end of a run nothing is waited for or
// stopped: workers still running keep what they touch alive and their messages are dropped by
// the closed inbox.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "searchbox/core/command.h"

namespace searchbox::runtime {

using namespace searchbox::core;

class Inbox;

class CommandRunner {
  public:
    // Called on the worker when a command throws, with the exception's description.
    using FaultHandler = std::function<void(const std::string& description)>;
    static constexpr std::size_t kMaxWorkers = 4;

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

}  // namespace searchbox::runtime
