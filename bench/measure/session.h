// One program under a pseudo-terminal of its own, as the measures drive it: the tests' session
// started with the exec stamped, read here without blocking so that the time of the read that
// shows a change is known, the background query answered at once, and the output kept since a
// mark for the matchers. Owns its session; the child is killed and reaped with it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "measure/figures.h"
#include "measure/output_match.h"
#include "measure/programs.h"
#include "support/pty_session.h"

namespace searchbox::measure {

constexpr int kRows = 24;
constexpr int kColumns = 80;
constexpr milliseconds kStartPatience{10000};
constexpr milliseconds kKeyPatience{3000};
constexpr milliseconds kSettle{300};

class Session {
  public:
    Session(const Program& program, int rows, int columns);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return pty_ != nullptr; }
    pid_t pid() const { return pty_->pid(); }
    int master() const { return pty_->masterFd(); }
    // The child's clock just before its execve.
    Clock::time_point execed() const { return *pty_->execed(); }

    // Forgets what was read so far: the next match looks only at later output.
    void mark();
    // Reads until the matcher holds or the deadline passes; returns the time of the read that
    // made it hold.
    std::optional<Clock::time_point> waitFor(const Matcher& matcher, Clock::time_point deadline);
    // Reads whatever arrives until the given time.
    void drainUntil(Clock::time_point until);
    // Reads what is already waiting without blocking.
    void drainNow() { readAvailable(); }
    // Writes all of bytes, reading the output meanwhile so that neither side blocks.
    bool writeAll(std::string_view bytes, Clock::time_point deadline);
    // Whether the program still runs; an ended one is reaped here.
    bool alive() { return pty_ && pty_->running(); }

  private:
    // Waits for the master to become ready; returns the events, 0 on time-out, -1 on failure.
    short pollOnce(short events, Clock::time_point deadline);
    bool readAvailable();
    void answerQuery(std::string_view chunk);
    static void trim(std::string& s);

    std::unique_ptr<test::PtySession> pty_;
    TextOnly text_;
    Seen seen_;
    bool answered_ = false;
    bool positionAsked_ = true;
    std::string queryWindow_;
};

// Starts a session and waits for its first frame; null when it never shows. The time from the
// exec to the read that showed it goes to `startMs` when given.
std::unique_ptr<Session> startSession(const Program& program, int rows = kRows,
                                      int columns = kColumns,
                                      std::optional<double>* startMs = nullptr);

}  // namespace searchbox::measure
