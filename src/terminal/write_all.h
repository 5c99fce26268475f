// The one way bytes are written to a terminal, a pipe or a file: every byte, retrying after a
// signal and after a short write. Knows nothing of what the bytes mean; never opens, closes or
// changes the flags of a descriptor.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace sb::terminal {

// Writes all of `bytes`. On a descriptor that is not ready (non-blocking, EAGAIN) it waits for
// it with poll(), without a limit when `until` is absent and at most until then otherwise.
// True when every byte was written; false when a write failed or the time ran out, in which
// case the rest is dropped.
bool writeAll(int fd, std::string_view bytes,
              std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);

}  // namespace sb::terminal
