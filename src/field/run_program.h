// Runs an external program by its path (never through a shell) with no input, and collects its
// standard output and its error output apart. The only place in the field that starts a process.
#pragma once

#include <string>
#include <vector>

#include "terminal/error.h"

namespace sb::field {

struct ProgramOutput {
    std::string output;       // what the program wrote to its standard output
    std::string errorOutput;  // what it wrote to its standard error; never reaches the terminal
    int exitStatus = 0;       // the exit status when the program ended by itself
    int signal = 0;           // the signal that ended it, or 0
};

// `path` is the program to start; `arguments` its argument list, the program's name first.
// Standard input is /dev/null. A program that cannot be started is an error; how it ended is in
// the result.
terminal::Result<ProgramOutput> runProgram(const std::string& path,
                                           const std::vector<std::string>& arguments);

}  // namespace sb::field
