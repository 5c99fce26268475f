// Setting a signal's disposition: the one way the runtime builds a sigaction, with no signal
// blocked beyond the one handled. Only sigaction itself is called, so a signal handler may use
// it too.
#pragma once

#include <signal.h>

namespace searchbox::runtime {

inline struct sigaction signalAction(void (*handler)(int), int flags = 0) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    return action;
}

// Sets `handler` for `signo`, keeping the disposition it replaces in `old` when given; true when
// the system took it.
inline bool setDisposition(int signo, void (*handler)(int), struct sigaction* old = nullptr,
                           int flags = 0) {
    const struct sigaction action = signalAction(handler, flags);
    return ::sigaction(signo, &action, old) == 0;
}

}  // namespace searchbox::runtime
