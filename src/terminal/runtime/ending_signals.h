// The signals that would end the process while the run holds the terminal: every one whose
// default action ends the process, save SIGINT and SIGTERM (the runner's own requests) and
// SIGPIPE and SIGXFSZ (ignored for the run), that is at its default when the run begins. Their
// handler gives the terminal back (the end's sequences, then the attributes kept at the start),
// once for the process however many of them arrive, and then lets the signal end the process as
// its default would, so the shell sees the usual status and a core is dumped where it would be.
// A fault inside the program (SIGSEGV on any thread) takes the same way, a stack overflow too:
// the thread that sets them up has an alternate signal stack while they are in place, as every
// thread the runtime starts has its own. The child processes that commands started are killed
// first, so that none outlives the process. Only async-signal-safe calls happen in the handler;
// what it needs is handed over beforehand with `arm`.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>
#include <vector>

#include "terminal/runtime/signal_stack.h"

namespace searchbox::runtime {

class EndingSignals {
  public:
    // Installs the handler for each such signal at its default now. To be made and dropped on
    // the same thread, the one that runs the loop.
    EndingSignals();
    // Puts the dispositions back; a signal from here on ends the process as before the run.
    ~EndingSignals();
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // What giving the terminal back takes, as the run holds it now: `sequences` written to
    // `outputFd` (for at most a second where the terminal does not take them), a pause of
    // `pause` after them when they leave the alternate screen, then `attributes` set on `inputFd`.
    // Replaces what was armed before.
    static void arm(int outputFd, std::string_view sequences, bool pause, int inputFd,
                    const termios& attributes);
    // The terminal is the shell's again: the handler gives nothing back.
    static void disarm();

    // Every signal number that ends the process by default, real-time signals included.
    static std::vector<int> candidates();

  private:
    struct Saved {
        int signo;
        struct sigaction action;
    };
    // Made before the handlers are installed and dropped after they are gone.
    SignalStack signalStack_;
    std::vector<Saved> installed_;
};

}  // namespace searchbox::runtime
