// The quit and batch commands as the runner sees them: types of their own, so that it can tell
// them from commands that need a thread, and the messages they yield, which end the run or start
// more commands and never reach Update. Private to the parts: clients make them with quit() and
// batch().
#pragma once

#include <vector>

#include "searchbox/core/command.h"
#include "searchbox/core/message.h"

namespace searchbox::core {

// Ends the run normally.
struct QuitMsg {};

// Commands to be run side by side.
struct BatchMsg {
    std::vector<Cmd> commands;
};

struct QuitCommand {
    Msg operator()() const { return QuitMsg{}; }
};
struct BatchCommand {
    std::vector<Cmd> commands;
    Msg operator()() const { return BatchMsg{commands}; }
};

}  // namespace searchbox::core
