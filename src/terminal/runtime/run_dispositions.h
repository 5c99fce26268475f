// The signal dispositions a run needs whatever its launcher left, set at its start and put back
// at its end: SIGPIPE and SIGXFSZ ignored, so that output to a pipe whose reader has gone
// (searchbox | head -c1) or to a file past its size limit (ulimit -f) is a failed write, which is
// ignored, instead of the end of the process with the terminal raw; SIGCHLD not ignored, so that
// a command can wait for a program it starts and learn how it ended (an ignored SIGCHLD makes
// the system reap children by itself). Programs that commands start get the usual dispositions
// from whoever starts them. Also the stop signals of a terminal write from the background, ignored
// while the terminal is given back.
#pragma once

#include <signal.h>

namespace searchbox::runtime {

class RunDispositions {
  public:
    RunDispositions();
    ~RunDispositions();
    RunDispositions(const RunDispositions&) = delete;
    RunDispositions& operator=(const RunDispositions&) = delete;

  private:
    struct Saved {
        struct sigaction action = {};
        bool changed = false;
    };
    Saved pipe_;
    Saved fileSize_;
    Saved child_;
};

// SIGTTOU and SIGTTIN ignored while the terminal is given back: from the background, a terminal
// write or attribute change would otherwise stop the process half way, and the end of a run
// (kill %1 on a stopped job) would never come. Put back when it goes out of scope.
class TerminalStopsIgnored {
  public:
    TerminalStopsIgnored();
    ~TerminalStopsIgnored();
    TerminalStopsIgnored(const TerminalStopsIgnored&) = delete;
    TerminalStopsIgnored& operator=(const TerminalStopsIgnored&) = delete;

  private:
    struct sigaction output_ = {};
    struct sigaction input_ = {};
    bool outputSaved_ = false;
    bool inputSaved_ = false;
};

// Whether a change of the terminal's attributes from the background would be held up by SIGTTOU
// (stopped at its default, tried again after a handler): it is neither ignored nor blocked.
bool terminalChangeStops();

}  // namespace searchbox::runtime
