// Waiting for what a user would see: reads the program's output and plays it on a libvterm
// screen until a condition on the screen holds, the program ends or the patience runs out. Never
// sleeps for a set time beyond one short read.
#pragma once

#include <chrono>

#include "support/pty_session.h"
#include "support/vterm_screen.h"

namespace searchbox::test {

// False when the patience ran out, or when the program ended without its last output meeting the
// condition: a screen that can no longer change is not waited for.
template <class Done>
bool waitForScreen(PtySession& session, VtermScreen& screen, Done done,
                   std::chrono::milliseconds patience = PtySession::kPatience) {
    const auto deadline = PtySession::Clock::now() + patience;
    for (;;) {
        screen.play(session.output());
        if (done(screen)) return true;
        if (PtySession::Clock::now() >= deadline) return false;
        if (session.waitExit(std::chrono::milliseconds(20))) {
            screen.play(session.output());
            return done(screen);
        }
    }
}

}  // namespace searchbox::test
