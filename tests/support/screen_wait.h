// Waiting for what a user would see: reads the program's output and plays it on a libvterm
// screen until a condition on the screen holds or the patience runs out. Never sleeps for a set
// time beyond one short read.
#pragma once

#include <chrono>

#include "support/pty_session.h"
#include "support/vterm_screen.h"

namespace sb::test {

template <class Done>
bool waitForScreen(PtySession& session, VtermScreen& screen, Done done,
                   std::chrono::milliseconds patience = PtySession::kPatience) {
    const auto deadline = PtySession::Clock::now() + patience;
    for (;;) {
        screen.play(session.output());
        if (done(screen)) return true;
        if (PtySession::Clock::now() >= deadline) return false;
        session.readFor(std::chrono::milliseconds(20));
    }
}

}  // namespace sb::test
