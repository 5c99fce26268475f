// The colour level of this process's output as its environment and a descriptor give it: the one
// place in the parts that reads the environment for colour. The rules themselves are the pure
// colourLevelFor (colour_level.h), for a client that has its values from elsewhere.
#pragma once

#include "searchbox/style/colour_level.h"

namespace searchbox::style {

// The variables colourLevelFor reads, as the process environment has them now (an empty value
// is a value, an unset variable none). Reads with getenv: call it while no thread changes the
// environment, best once at the start.
ColourEnvironment colourEnvironmentFromProcess();

// colourLevelFor over those variables and whether `fd` is a terminal: the level of text written
// to `fd` (STDOUT_FILENO for standard output). Reads afresh at every call; keep the answer.
ColourLevel colourLevelFromEnvironment(int fd);

}  // namespace searchbox::style
