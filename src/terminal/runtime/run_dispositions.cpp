/*
 * Each constructor changes process-wide signal dispositions and keeps the old action beside a
 * flag; its destructor puts back only what is flagged, in reverse order. terminalChangeStops
 * changes nothing and only reads the current state.
 */
#include "terminal/runtime/run_dispositions.h"

#include "terminal/runtime/signal_action.h"

namespace searchbox::runtime {

RunDispositions::RunDispositions() {
    pipe_.changed = setDisposition(SIGPIPE, SIG_IGN, &pipe_.action);
    fileSize_.changed = setDisposition(SIGXFSZ, SIG_IGN, &fileSize_.action);
    // Only an ignored SIGCHLD (or the flag that has the same effect) is changed: a handler of
    // the caller's own stays.
    struct sigaction child = {};
    // With a null new action this only reads; on failure child_.changed stays false, so the
    // destructor leaves SIGCHLD alone.
    if (::sigaction(SIGCHLD, nullptr, &child) != 0) return;
    const bool reaped = child.sa_handler == SIG_IGN ||
                        (child.sa_handler == SIG_DFL && (child.sa_flags & SA_NOCLDWAIT) != 0);
    if (!reaped) return;
    // Kept whole, flags included, so that SA_NOCLDWAIT comes back too.
    child_.action = child;
    child_.changed = setDisposition(SIGCHLD, SIG_DFL);
}

RunDispositions::~RunDispositions() {
    if (child_.changed) ::sigaction(SIGCHLD, &child_.action, nullptr);
    if (fileSize_.changed) ::sigaction(SIGXFSZ, &fileSize_.action, nullptr);
    if (pipe_.changed) ::sigaction(SIGPIPE, &pipe_.action, nullptr);
}

TerminalStopsIgnored::TerminalStopsIgnored() {
    outputSaved_ = setDisposition(SIGTTOU, SIG_IGN, &output_);
    inputSaved_ = setDisposition(SIGTTIN, SIG_IGN, &input_);
}

TerminalStopsIgnored::~TerminalStopsIgnored() {
    if (inputSaved_) ::sigaction(SIGTTIN, &input_, nullptr);
    if (outputSaved_) ::sigaction(SIGTTOU, &output_, nullptr);
}

bool terminalChangeStops() {
    struct sigaction current = {};
    sigset_t blocked;
    sigemptyset(&blocked);
    // The null set makes SIG_BLOCK irrelevant: the calling thread's mask is only read. A failed
    // query counts as true, so awaitForeground waits rather than risk a stop.
    if (::sigaction(SIGTTOU, nullptr, &current) != 0 ||
        ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0)
        return true;
    return current.sa_handler != SIG_IGN && sigismember(&blocked, SIGTTOU) == 0;
}

}  // namespace searchbox::runtime
