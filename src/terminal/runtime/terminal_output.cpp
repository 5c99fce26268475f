#include "terminal/runtime/terminal_output.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <limits>

#include "terminal/runtime/hang_up.h"
#include "terminal/runtime/reopen.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

constexpr WriteClock::rep kNoDeadline = std::numeric_limits<WriteClock::rep>::max();
// Without an eventfd, a waiting write looks for a deadline this often.
constexpr auto kDeadlineCheck = std::chrono::milliseconds(100);

}  // namespace

TerminalOutput::TerminalOutput(int fd) : fd_(fd), deadline_(kNoDeadline) {
    struct stat info = {};
    const bool known = ::fstat(fd, &info) == 0;
    regularFile_ = known && S_ISREG(info.st_mode);
    terminal_ = known && S_ISCHR(info.st_mode);
}

void TerminalOutput::noteOutcome(const WriteOutcome& outcome) {
    if (!outcome.failed || !terminal_ || hungUp_.load() || !isHangUp(outcome.error, fd_)) return;
    // The exchange lets one caller through, so the report runs once. It runs with mutex_ held and
    // must not call write() or writePaint(), which would lock it again.
    if (hungUp_.exchange(true) || !onHangUp_) return;
    onHangUp_();
}

void TerminalOutput::openNonBlocking() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (quickFd_ >= 0 || regularFile_) return;
    quickFd_ = reopenNonBlocking(fd_, O_WRONLY);
    if (quickFd_ >= 0) wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TerminalOutput::~TerminalOutput() {
    if (quickFd_ >= 0) ::close(quickFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::optional<WriteClock::time_point> TerminalOutput::deadline() const {
    const WriteClock::rep ticks = deadline_.load();
    if (ticks == kNoDeadline) return std::nullopt;
    return WriteClock::time_point(WriteClock::duration(ticks));
}

void TerminalOutput::limitWaits(WriteClock::time_point deadline) {
    // Stored before the wake, so that the woken writer finds the deadline when it goes round.
    deadline_ = deadline.time_since_epoch().count();
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void TerminalOutput::pausePaints(bool paused) {
    paused_ = paused;
    if (paused && wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void TerminalOutput::writeHeldBy(std::string_view bytes, std::optional<WriteClock::time_point> by) {
    writeHeldAs(bytes, by, false);
}

void TerminalOutput::writeHeldAs(std::string_view bytes, std::optional<WriteClock::time_point> by,
                                 bool paint) {
    // A file never keeps a writer waiting; where the terminal cannot be opened again, writes
    // block as they would anyway.
    if (quickFd_ < 0) {
        noteOutcome(writeUntil(fd_, bytes, by));
        return;
    }
    for (;;) {
        if (paint && paused_) return;
        std::optional<WriteClock::time_point> limit = deadline();
        if (by && (!limit || *by < *limit)) limit = by;
        std::optional<WriteClock::time_point> until = limit;
        if (!until && wakeFd_ < 0) until = WriteClock::now() + kDeadlineCheck;
        const WriteOutcome outcome = writeUntil(quickFd_, bytes, until, wakeFd_);
        noteOutcome(outcome);
        bytes.remove_prefix(outcome.written);
        if (bytes.empty() || outcome.failed) return;
        if (limit && WriteClock::now() >= *limit) return;
        // Woken (a deadline set, paints paused) or a check is due: go round with what holds now.
        if (wakeFd_ >= 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        }
    }
}

void TerminalOutput::writeAheadOfUnsentHeld(std::string_view bytes,
                                            std::optional<WriteClock::time_point> by) {
    if (bytes.empty()) return;
    if (terminal_ && quickFd_ >= 0) {
        const WriteOutcome first = writeUntil(quickFd_, bytes, WriteClock::time_point::min());
        noteOutcome(first);
        if (first.failed || first.written == bytes.size()) return;
        // The terminal has stopped reading (or its output is stopped): what it still holds of
        // ours is out of date, and the sequences, whole, would only wait behind it. Those of
        // them it took are discarded with the rest and written again.
        ::tcflush(quickFd_, TCOFLUSH);
    }
    writeHeldBy(bytes, by);
}

std::optional<std::size_t> TerminalOutput::writeAvailableHeld(std::string_view bytes) {
    if (regularFile_) {
        if (!writeAll(fd_, bytes)) return std::nullopt;
        return bytes.size();
    }
    // A terminal without a second opening is left to the side that may wait.
    if (quickFd_ < 0) return std::size_t{0};
    // A deadline already past makes this take what fits now and return.
    const WriteOutcome outcome = writeUntil(quickFd_, bytes, WriteClock::time_point::min());
    noteOutcome(outcome);
    if (outcome.failed) return std::nullopt;
    return outcome.written;
}

void TerminalOutput::write(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    writeHeld(bytes);
}

void TerminalOutput::writePaint(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (halted_) return;
    writeHeldAs(bytes, std::nullopt, true);
}

void writeWithin(int fd, std::string_view bytes, std::chrono::milliseconds patience) {
    // A separate opening keeps O_NONBLOCK off the caller's descriptor and whatever shares its open
    // file description.
    const int quick = reopenNonBlocking(fd, O_WRONLY);
    if (quick < 0) {
        writeAll(fd, bytes);
        return;
    }
    writeUntil(quick, bytes, WriteClock::now() + patience);
    ::close(quick);
}

}  // namespace searchbox::runtime
