// Commands: actions without arguments, run beside the loop, each yielding at most one message.
// The quit and batch commands belong to the runner; this file never runs a command itself.
#pragma once

#include <functional>
#include <vector>

#include "searchbox/core/message.h"

namespace searchbox::terminal {

// An empty Cmd is no command.
using Cmd = std::function<Msg()>;

// Ends the run normally; never reaches Update.
struct QuitMsg {};

// Commands to be run side by side; never reaches Update.
struct BatchMsg {
    std::vector<Cmd> commands;
};

// The quit and batch commands have types of their own, so that the runner can tell them from
// commands that need a thread.
struct QuitCommand {
    Msg operator()() const { return QuitMsg{}; }
};
struct BatchCommand {
    std::vector<Cmd> commands;
    Msg operator()() const { return BatchMsg{commands}; }
};

Cmd quit();

// Absent commands are dropped; none left gives no command, one gives that command itself.
Cmd batch(std::vector<Cmd> commands);

}  // namespace searchbox::terminal
