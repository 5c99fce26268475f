// The colour level of standard output, from the environment and the terminal test.
#pragma once

namespace sb::terminal {

enum class ColourLevel { None, Ansi16, Ansi256, TrueColour };

// Worked out at the first call from the real environment; safe from several threads.
ColourLevel colourLevel();

}  // namespace sb::terminal
