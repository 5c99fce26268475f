#include "terminal/runtime/run_dispositions.h"

namespace sb::terminal {
namespace {

struct sigaction actionOf(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    return action;
}

}  // namespace

RunDispositions::RunDispositions() {
    const struct sigaction ignore = actionOf(SIG_IGN);
    pipe_.changed = ::sigaction(SIGPIPE, &ignore, &pipe_.action) == 0;
    fileSize_.changed = ::sigaction(SIGXFSZ, &ignore, &fileSize_.action) == 0;
    // Only an ignored SIGCHLD (or the flag that has the same effect) is changed: a handler of
    // the caller's own stays.
    struct sigaction child {};
    if (::sigaction(SIGCHLD, nullptr, &child) != 0) return;
    const bool reaped = child.sa_handler == SIG_IGN ||
                        (child.sa_handler == SIG_DFL && (child.sa_flags & SA_NOCLDWAIT) != 0);
    if (!reaped) return;
    const struct sigaction standard = actionOf(SIG_DFL);
    child_.action = child;
    child_.changed = ::sigaction(SIGCHLD, &standard, nullptr) == 0;
}

RunDispositions::~RunDispositions() {
    if (child_.changed) ::sigaction(SIGCHLD, &child_.action, nullptr);
    if (fileSize_.changed) ::sigaction(SIGXFSZ, &fileSize_.action, nullptr);
    if (pipe_.changed) ::sigaction(SIGPIPE, &pipe_.action, nullptr);
}

TerminalStopsIgnored::TerminalStopsIgnored() {
    const struct sigaction ignore = actionOf(SIG_IGN);
    outputSaved_ = ::sigaction(SIGTTOU, &ignore, &output_) == 0;
    inputSaved_ = ::sigaction(SIGTTIN, &ignore, &input_) == 0;
}

TerminalStopsIgnored::~TerminalStopsIgnored() {
    if (inputSaved_) ::sigaction(SIGTTIN, &input_, nullptr);
    if (outputSaved_) ::sigaction(SIGTTOU, &output_, nullptr);
}

}  // namespace sb::terminal
