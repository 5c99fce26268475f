// The one way bytes are written to a terminal, a pipe or a file: every byte, retrying after a
// signal and after a short write, waiting for a descriptor that is not ready. Knows nothing of
// what the bytes mean; never opens, closes or changes the flags of a descriptor.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace searchbox::core {

using WriteClock = std::chrono::steady_clock;

struct WriteOutcome {
    std::size_t written = 0;  // bytes taken, from the front
    bool failed = false;      // a write failed (the rest can never be written)
    int error = 0;            // the failed write's errno
};

// Writes `bytes` until all are taken, a write fails, or - on a descriptor that is not ready
// (non-blocking, EAGAIN) - the wait for it runs out at `until` (no limit without one) or
// `wakeFd` (when not -1) becomes readable.
WriteOutcome writeUntil(int fd, std::string_view bytes, std::optional<WriteClock::time_point> until,
                        int wakeFd = -1);

// Every byte, waiting as long as it takes; false when a write failed and the rest was dropped.
bool writeAll(int fd, std::string_view bytes);

}  // namespace searchbox::core
