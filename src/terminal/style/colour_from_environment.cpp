/*
 * Takes a snapshot of the environment variables that bear on colour and joins it with whether fd
 * is a terminal to get the colour level; the choice itself is left to colourLevelFor().
 */
#include "searchbox/style/colour_from_environment.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "searchbox/core/is_terminal.h"

namespace searchbox::style {

using namespace searchbox::core;
namespace {

// The variable's value; nothing when it is unset. The environment is never written.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // A variable set to nothing gives an empty string, not nullopt; the copy outlives later
    // changes to the environment.
    return std::string(value);
}

}  // namespace

ColourEnvironment colourEnvironmentFromProcess() {
    return {
        .noColor = variable("NO_COLOR"),
        .cliColor = variable("CLICOLOR"),
        .cliColorForce = variable("CLICOLOR_FORCE"),
        .colorTerm = variable("COLORTERM"),
        .term = variable("TERM"),
        .termProgram = variable("TERM_PROGRAM"),
        .googleCloudShell = variable("GOOGLE_CLOUD_SHELL"),
        .ci = variable("CI"),
    };
}

ColourLevel colourLevelFromEnvironment(int fd) {
    return colourLevelFor(colourEnvironmentFromProcess(), isTerminal(fd));
}

}  // namespace searchbox::style
