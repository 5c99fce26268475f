// The colour level of standard output, from the environment and the terminal test. The rules are
// a pure function of the variables and the test result handed in; the program reads them and
// decides once, at its start.
#pragma once

#include <optional>
#include <string>

namespace searchbox::style {

enum class ColourLevel { None, Ansi16, Ansi256, TrueColour };

// The variables the colour level reads; an absent value is an unset variable.
struct ColourEnvironment {
    std::optional<std::string> noColor;           // NO_COLOR
    std::optional<std::string> cliColor;          // CLICOLOR
    std::optional<std::string> cliColorForce;     // CLICOLOR_FORCE
    std::optional<std::string> colorTerm;         // COLORTERM
    std::optional<std::string> term;              // TERM
    std::optional<std::string> termProgram;       // TERM_PROGRAM
    std::optional<std::string> googleCloudShell;  // GOOGLE_CLOUD_SHELL
    std::optional<std::string> ci;                // CI
};

// outputIsTerminal says whether the output the styled text goes to has terminal attributes
// (standard output; the controlling terminal for a run that draws on it); the other half of the
// terminal test, CI, is taken from the variables here: set and not empty, nothing counts as a
// terminal, so that a CI log gets no colour.
ColourLevel colourLevelFor(const ColourEnvironment& env, bool outputIsTerminal);

}  // namespace searchbox::style
