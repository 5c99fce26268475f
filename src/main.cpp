// The entry point: builds the starting screen model from the settings the start-up decided, runs
// it in the terminal on the alternate screen and reports a failed run as one "Error:" line on
// standard output.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "process_settings.h"
#include "search_screen.h"
#include "searchbox/runtime/runner.h"
#include "terminal/runtime/terminal_output.h"

int main() {
    // A reader of standard output that has gone, or a file past its size limit, makes writes
    // fail, which they may; neither must end the process (the runner ignores both signals for
    // the run, this covers the line written after it).
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    // Keys typed while the start-up asked the terminal for its background are the run's first.
    searchbox::runtime::RunResult<searchbox::model> result = searchbox::runtime::run(
        searchbox::initialModel(searchbox::processSettings()),
        searchbox::runtime::RunOptions{
            .altScreen = true, .typedAhead = searchbox::processBackgroundQuery().typedAhead});
    if (!result.error) return 0;
    const std::string line = "Error: " + result.error->text + "\n";
    searchbox::runtime::writeWithin(STDOUT_FILENO, line, searchbox::runtime::kEndPatience);
    return 1;
}
