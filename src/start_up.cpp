// What the program settles before main, while it is still single-threaded and the terminal is
// as the shell left it: closed standard descriptors opened on /dev/null, the key sequence table
// built, the colour level, the East Asian width setting and the clipboard program decided from
// the environment, and the terminal asked for its background. Only the program links this file,
// so that no test or benchmark that links the libraries asks the terminal anything or reads the
// environment before its own main.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "process_settings.h"
#include "terminal/input/sequence_table.h"

namespace {

// Runs ahead of every other initialiser of the program: a closed standard output would
// otherwise be taken by the first descriptor opened, such as the signal pipe, and painted into.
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

// Each is worked out once on first use and only read afterwards; asking here makes that happen
// before main, and the background query before the runner changes the terminal. The terminal
// takes a round trip to answer the query: the others are settled in that time, so that main
// finds the settings it hands to the screen decided.
[[maybe_unused]] const bool kSettledBeforeMain = [] {
    searchbox::processDarkBackground([] {
        searchbox::input::SequenceTable::instance();
        searchbox::processColourLevel();
        searchbox::processEastAsianWidth();
        searchbox::processClipboard();
    });
    return true;
}();

}  // namespace
