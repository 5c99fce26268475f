// The one test of whether a descriptor is a terminal, for the runner's choice of input and the
// colour level's terminal test alike. Reads only; changes nothing.
#pragma once

namespace searchbox::core {

// Reading the descriptor's terminal attributes (TCGETS) succeeds.
bool isTerminal(int fd);

}  // namespace searchbox::core
