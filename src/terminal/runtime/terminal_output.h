// The runner's one way to the output terminal: every mode sequence, paint and fault report goes
// through here, one at a time, so that nothing lands in the middle of a paint. Writes go through
// a non-blocking opening of the terminal, once it is made, so that once the end of the run has
// begun no write waits past its deadline for a terminal that has stopped reading, and the
// sequences that give the terminal back go out ahead of paints the terminal has not sent yet.
// Never owns or closes the descriptor it is given (standard output).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "terminal/core/write_all.h"

namespace searchbox::runtime {

using namespace searchbox::core;

// How long the end of a run, and the lines written after it, wait for a terminal that has
// stopped reading (a stuck ssh session, a paused pane); what it has not taken by then is dropped,
// so that the terminal's attributes are still set back and the program ends.
inline constexpr std::chrono::milliseconds kEndPatience{1000};

class TerminalOutput {
  public:
    explicit TerminalOutput(int fd);
    ~TerminalOutput();
    // Opens the terminal or pipe a second time, non-blocking, for paints and for waits that heed
    // a deadline. Until then every write waits as long as the terminal takes, as any write may
    // before a deadline is set. Opening through /proc takes tens of microseconds, so the start of
    // a run makes it once the terminal is set up, off the way to the first paint.
    void openNonBlocking();
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    // Every byte, waiting for the terminal to take them (until the deadline, once one is set);
    // a failed write is ignored.
    void write(std::string_view bytes);
    // Like write, but skipped once paints are halted or while they are paused.
    void writePaint(std::string_view bytes);
    // No more paints: a fault report stands on the screen.
    void haltPaints() { halted_ = true; }
    // Paints are dropped while the terminal is given back (the program suspended); the mode
    // sequences that give it back and take it again still go out. Pausing wakes a paint that
    // waits for a terminal that does not read, which then gives up the rest: the terminal is
    // painted in full once it is taken again, and the give-back must not wait behind it.
    void pausePaints(bool paused);
    bool paintsPaused() const { return paused_.load(); }

    // `report` is called once, from the write that finds it, when a write to a terminal fails
    // because the terminal has gone (EIO). Set before the first write.
    void onHangUp(std::function<void()> report) { onHangUp_ = std::move(report); }

    // Held around a sequence of writes that must stay together (a fault report).
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(mutex_); }
    // Writes while the caller holds hold().
    void writeHeld(std::string_view bytes) { writeHeldBy(bytes, std::nullopt); }
    // The same, waiting no later than `by` either.
    void writeHeldBy(std::string_view bytes, std::optional<WriteClock::time_point> by);
    // The sequences that give the terminal back, while the caller holds hold(), waiting no later
    // than `by` either. Where the terminal does not take them at once, what it has not sent yet
    // (paints, out of date now) is discarded first, so that they are not lost behind it.
    void writeAheadOfUnsentHeld(std::string_view bytes,
                                std::optional<WriteClock::time_point> by = std::nullopt);
    // Without waiting, while the caller holds hold(): how many bytes the terminal took at once
    // (all of them for a file; none where there is no non-blocking opening, so that the rest
    // goes to a thread that may wait); nothing when the write failed.
    std::optional<std::size_t> writeAvailableHeld(std::string_view bytes);

    // The descriptor a signal handler writes to: the non-blocking opening once it is made.
    int handlerFd() const { return quickFd_ >= 0 ? quickFd_ : fd_; }

    // From now on no write waits for the terminal past `deadline`; a write waiting now is woken
    // to heed it. What is not taken by then is dropped.
    void limitWaits(WriteClock::time_point deadline);

  private:
    std::optional<WriteClock::time_point> deadline() const;
    // Looks at a write's outcome for a terminal that has gone.
    void noteOutcome(const WriteOutcome& outcome);
    void writeHeldAs(std::string_view bytes, std::optional<WriteClock::time_point> by, bool paint);

    int fd_;
    bool regularFile_ = false;
    bool terminal_ = false;  // a character device, which can hang up
    int quickFd_ = -1;       // the non-blocking opening of a terminal or pipe, else -1
    int wakeFd_ = -1;        // readable once a deadline is set or paints are paused
    std::mutex mutex_;
    std::atomic<bool> halted_{false};
    std::atomic<bool> paused_{false};
    std::function<void()> onHangUp_;
    std::atomic<bool> hungUp_{false};
    std::atomic<WriteClock::rep> deadline_;  // ticks since the clock's epoch; max: none
};

// Writes `bytes` to fd (standard output or error after a run), waiting at most `patience` for a
// terminal or pipe that does not read.
void writeWithin(int fd, std::string_view bytes, std::chrono::milliseconds patience);

}  // namespace searchbox::runtime
