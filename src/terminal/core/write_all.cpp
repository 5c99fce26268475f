#include "terminal/core/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace searchbox::core {
namespace {

enum class Ready { Writable, TimedOut, Woken };

// Waits until fd takes bytes again, the time runs out or wakeFd is readable.
Ready waitWritable(int fd, std::optional<WriteClock::time_point> until, int wakeFd) {
    for (;;) {
        int timeout = -1;
        if (until) {
            const WriteClock::time_point now = WriteClock::now();
            if (*until <= now) return Ready::TimedOut;
            // Rounded up: 0.4 ms cut down to 0 would make poll return at once and report TimedOut
            // before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now);
            timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeout);
        // Going round again works out the time left afresh, so signals don't prolong the wait.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Ready::Writable;  // the write that follows reports the failure
        if (ready == 0) return Ready::TimedOut;
        // Tested before the wake descriptor, so when both are ready the write goes on.
        if (fds[0].revents != 0) return Ready::Writable;  // an error or hang-up fails the write
        return Ready::Woken;
    }
}

}  // namespace

WriteOutcome writeUntil(int fd, std::string_view bytes, std::optional<WriteClock::time_point> until,
                        int wakeFd) {
    WriteOutcome outcome;
    while (outcome.written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.data() + outcome.written, bytes.size() - outcome.written);
        if (n > 0) {
            outcome.written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A timeout or wake-up is not a failure: `failed` stays false and `written` tells how
            // far it got.
            if (waitWritable(fd, until, wakeFd) != Ready::Writable) return outcome;
        } else {
            outcome.failed = true;
            // A write that returns 0 sets no errno, so it ends the loop as a failure with error 0.
            outcome.error = n < 0 ? errno : 0;
            return outcome;
        }
    }
    return outcome;
}

bool writeAll(int fd, std::string_view bytes) {
    // With no deadline and no wake descriptor, only a failed write can leave the count short.
    return writeUntil(fd, bytes, std::nullopt).written == bytes.size();
}

}  // namespace searchbox::core
