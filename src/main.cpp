// The entry point: builds the starting screen model, runs it in the terminal on the alternate
// screen and reports a failed run as one "Error:" line on standard output.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "search_screen.h"
#include "terminal/runtime/runner.h"
#include "terminal/runtime/terminal_output.h"

int main() {
    // A reader of standard output that has gone makes writes fail, which they may; it must
    // never end the process (the runner ignores the signal for the run, this covers the line
    // written after it).
    ::signal(SIGPIPE, SIG_IGN);
    sb::terminal::RunResult<sb::model> result =
        sb::terminal::run(sb::initialModel(), sb::terminal::RunOptions{.altScreen = true});
    if (!result.error) return 0;
    const std::string line = "Error: " + result.error->text + "\n";
    sb::terminal::writeWithin(STDOUT_FILENO, line, sb::terminal::kEndPatience);
    return 1;
}
