// Turns bytes read from the terminal into key events and other input messages, in input order.
// Owns no file descriptor and no clock.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/message.h"

namespace sb::terminal {

inline constexpr std::size_t kReadSize = 256;  // the input reader reads at most this much

class KeyDecoder {
public:
    // Receives each message; returns false when the reader is stopping, which ends decoding of
    // this read and drops the carried-over bytes.
    using Deliver = std::function<bool(Msg&&)>;

    // Decodes one read (fullRead: it returned all kReadSize bytes) together with the bytes
    // carried over from earlier reads; hands each message over before decoding the next.
    // Returns false when deliver asked to stop.
    bool feed(std::string_view read, bool fullRead, const Deliver& deliver);

    std::size_t carriedOver() const;
};

}  // namespace sb::terminal
