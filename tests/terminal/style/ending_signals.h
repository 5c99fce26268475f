// The signals that end a process during the background query's wait, typed on the keyboard (the
// query leaves ISIG on) or sent, and the one check of how it ended: killed by that signal, with
// the terminal's attributes as a fresh terminal has them. Shared by the query's own test and the
// program's end-to-end test, which meet the same wait.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_session.h"

namespace searchbox::test {

struct EndingSignal {
    const char* name;
    int signo;
    const char* typed;  // the key that raises it; nullptr: sent with kill()
};

// The keys, and the signals whose default action ends the process, with the first and last
// real-time signal. Of the faults only SIGABRT: the sanitizers catch SIGSEGV, SIGBUS and SIGFPE
// themselves, and a handled signal is rightly left alone.
inline std::vector<EndingSignal> endingSignals() {
    return {
        {"ctrl+c typed", SIGINT, "\x03"},  {"ctrl+\\ typed", SIGQUIT, "\x1c"},
        {"SIGINT", SIGINT, nullptr},       {"SIGTERM", SIGTERM, nullptr},
        {"SIGHUP", SIGHUP, nullptr},       {"SIGQUIT", SIGQUIT, nullptr},
        {"SIGALRM", SIGALRM, nullptr},     {"SIGUSR1", SIGUSR1, nullptr},
        {"SIGUSR2", SIGUSR2, nullptr},     {"SIGXCPU", SIGXCPU, nullptr},
        {"SIGXFSZ", SIGXFSZ, nullptr},     {"SIGPIPE", SIGPIPE, nullptr},
        {"SIGVTALRM", SIGVTALRM, nullptr}, {"SIGPROF", SIGPROF, nullptr},
        {"SIGPOLL", SIGPOLL, nullptr},     {"SIGPWR", SIGPWR, nullptr},
        {"SIGABRT", SIGABRT, nullptr},     {"SIGRTMIN", SIGRTMIN, nullptr},
        {"SIGRTMAX", SIGRTMAX, nullptr},
    };
}

// SIGQUIT and the faults would leave a core file of every child started after this.
inline void noCoreFiles() {
    rlimit limit{};
    if (getrlimit(RLIMIT_CORE, &limit) != 0) return;
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &limit);
}

// Waits until the process sleeps in a call (there it waits for the reply); signal it only then.
// ThreadSanitizer holds a signal that comes between two calls for later, and in a child forked from
// a process with threads it never delivers it; a signal sent to a sleeping process is delivered at
// once.
inline bool waitUntilAsleep(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat(path);
        std::string line;
        std::getline(stat, line);
        // The state follows the command's name, which is in parentheses and may hold spaces.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline void deliver(PtySession& session, const EndingSignal& ending) {
    if (ending.typed != nullptr) {
        session.write(ending.typed);
    } else {
        session.signal(ending.signo);
    }
}

// The session has ended by the signal, and the terminal is as `fresh`.
inline void expectEndedBy(PtySession& session, const EndingSignal& ending, const termios& fresh) {
    const auto status = session.waitExit();
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, ending.signo);
    const auto after = session.attributes();
    ASSERT_TRUE(after);
    EXPECT_TRUE(sameAttributes(*after, fresh))
        << "local flags " << std::hex << after->c_lflag << " instead of " << fresh.c_lflag;
}

}  // namespace searchbox::test
