#include "searchbox/core/command.h"

#include <algorithm>
#include <utility>

#include "terminal/core/runner_commands.h"

namespace searchbox::core {

Cmd quit() {
    return QuitCommand{};
}

Cmd batch(std::vector<Cmd> commands) {
    std::erase_if(commands, [](const Cmd& command) { return !command; });
    if (commands.empty()) return {};
    if (commands.size() == 1) return std::move(commands.front());
    return BatchCommand{std::move(commands)};
}

}  // namespace searchbox::core
