// Commands: actions without arguments, run beside the loop, each yielding at most one message.
// The quit and batch commands belong to the runner, which tells them from commands that need a
// thread; this file never runs a command itself.
#pragma once

#include <functional>
#include <vector>

#include "searchbox/core/message.h"

namespace searchbox::core {

// An empty Cmd is no command.
using Cmd = std::function<Msg()>;

// Ends the run normally. Return it from Update; what it yields is the runner's own and never
// reaches Update.
Cmd quit();

// Runs the commands side by side, each message reaching Update on its own, in no set order.
// Absent commands are dropped; none left gives no command, one gives that command itself.
Cmd batch(std::vector<Cmd> commands);

}  // namespace searchbox::core
