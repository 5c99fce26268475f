#include "terminal/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sb::terminal {
namespace {

// Waits until fd takes bytes again; false when the time runs out or the wait fails.
bool waitWritable(int fd, std::optional<std::chrono::steady_clock::time_point> until) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        int timeout = -1;
        if (until) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
            if (left.count() <= 0) return false;
            timeout = static_cast<int>(std::min<long long>(left.count(), 1 << 30));
        }
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // An error or a hang-up shows up as a failed write next.
        return true;
    }
}

}  // namespace

bool writeAll(int fd, std::string_view bytes,
              std::optional<std::chrono::steady_clock::time_point> until) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable(fd, until)) return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace sb::terminal
