// The entry point: builds the starting screen model, runs it in the terminal on the alternate
// screen and reports a failed run as one "Error:" line on standard output.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "search_screen.h"
#include "terminal/runner.h"
#include "terminal/terminal_output.h"

namespace {

// A terminal that has stopped reading keeps the "Error:" line no longer than this.
constexpr auto kErrorLinePatience = std::chrono::milliseconds(1000);

// Standard descriptors that the program was started without are opened on /dev/null before
// anything else opens a descriptor (this runs ahead of every other initialiser of the
// program): a closed standard output would otherwise be taken by the first descriptor opened,
// such as the signal pipe, and painted into.
[[gnu::constructor(101)]] void openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one, since those below it are open by now.
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

int main() {
    // A reader of standard output that has gone makes writes fail, which they may; it must
    // never end the process (the runner ignores the signal for the run, this covers the line
    // written after it).
    ::signal(SIGPIPE, SIG_IGN);
    sb::terminal::RunResult<sb::model> result =
        sb::terminal::run(sb::initialModel(), sb::terminal::RunOptions{.altScreen = true});
    if (!result.error) return 0;
    const std::string line = "Error: " + result.error->text + "\n";
    sb::terminal::writeWithin(STDOUT_FILENO, line, kErrorLinePatience);
    return 1;
}
