// Turns bytes read from the terminal into key events and other input messages, in input order.
// Owns no file descriptor and no clock.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "searchbox/core/message.h"

namespace searchbox::terminal {

inline constexpr std::size_t kReadSize = 256;  // the input reader reads at most this much

// One decoded message and the bytes it took. consumed == 0: no message can be made yet, the
// bytes wait for the next read.
struct Decoded {
    std::size_t consumed = 0;
    Msg msg;
};

// Decodes the message at the start of `undecoded` (fullRead: the last read returned all
// kReadSize bytes). A KeyEvent, MouseEvent, FocusGainedMsg, FocusLostMsg, UnknownByteMsg or
// UnknownSequenceMsg; never an empty message when consumed > 0. Each call scans from the start:
// a program that reads a terminal feeds a KeyDecoder instead, which resumes a long paste's scan.
Decoded decodeOne(std::string_view undecoded, bool fullRead);

class KeyDecoder {
  public:
    // Receives each message; returns false when the reader is stopping, which ends decoding of
    // this read and drops the carried-over bytes.
    using Deliver = std::function<bool(Msg&&)>;

    // A decoder moved from is as a new one.
    KeyDecoder();
    ~KeyDecoder();
    KeyDecoder(KeyDecoder&&) noexcept;
    KeyDecoder& operator=(KeyDecoder&&) noexcept;

    // Decodes one read (fullRead: it returned all kReadSize bytes) together with the bytes
    // carried over from earlier reads; hands each message over before decoding the next.
    // Returns false when deliver asked to stop.
    bool feed(std::string_view read, bool fullRead, const Deliver& deliver);

    std::size_t carriedOver() const;

  private:
    // The carried-over bytes and where the scan of the message at their start stopped; made by
    // the first feed.
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace searchbox::terminal
