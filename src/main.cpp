// The entry point: builds the starting screen model, runs it in the terminal on the alternate
// screen and reports a failed run as one "Error:" line on standard output.
#include <cstdio>

#include "search_screen.h"
#include "terminal/runner.h"

int main() {
    sb::terminal::RunResult<sb::model> result =
        sb::terminal::run(sb::initialModel(), sb::terminal::RunOptions{.altScreen = true});
    if (!result.error) return 0;
    const std::string line = "Error: " + result.error->text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return 1;
}
