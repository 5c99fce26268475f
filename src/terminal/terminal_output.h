// The runner's one way to the output terminal: every mode sequence, paint and fault report goes
// through here, one at a time, so that nothing lands in the middle of a paint. Never owns or
// closes the descriptor (standard output).
#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

namespace sb::terminal {

class TerminalOutput {
  public:
    explicit TerminalOutput(int fd) : fd_(fd) {}

    // One write; a failed or short write is ignored.
    void write(std::string_view bytes);
    // Like write, but skipped once paints are halted.
    void writePaint(std::string_view bytes);
    // No more paints: a fault report stands on the screen.
    void haltPaints() { halted_ = true; }

    // Held around a sequence of writes that must stay together (a fault report).
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(mutex_); }
    // Writes while the caller holds hold().
    void writeHeld(std::string_view bytes);

    int fd() const { return fd_; }

  private:
    int fd_;
    std::mutex mutex_;
    std::atomic<bool> halted_{false};
};

}  // namespace sb::terminal
