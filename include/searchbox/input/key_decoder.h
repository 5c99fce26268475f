// Turns bytes read from the terminal into key events and other input messages, in input order.
// Owns no file descriptor and no clock.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "searchbox/core/message.h"
#include "searchbox/input/growing_buffer.h"

namespace searchbox::terminal {

inline constexpr std::size_t kReadSize = 256;  // the input reader reads at most this much

// One decoded message and the bytes it took. consumed == 0: no message can be made yet, the
// bytes wait for the next read.
struct Decoded {
    std::size_t consumed = 0;
    Msg msg;
};

// Where the scan of a message that had to wait stopped, so that the next read resumes there and
// a long paste or stretch of text is scanned once, not once per read. Offsets count from the start
// of the waiting message.
struct ScanResume {
    enum class Kind { None, Paste, Text };
    Kind kind = Kind::None;
    std::size_t offset = 0;  // Paste: bytes searched for the end marker; Text: its end so far
};

// Decodes the message at the start of `undecoded` (fullRead: the last read returned all
// kReadSize bytes). A KeyEvent, MouseEvent, FocusGainedMsg, FocusLostMsg, UnknownByteMsg or
// UnknownSequenceMsg; never an empty message when consumed > 0.
Decoded decodeOne(std::string_view undecoded, bool fullRead);

// The same, resuming the scan where an earlier call on the same waiting message stopped; updates
// `resume` when the message still waits and clears it otherwise. Gives exactly what decodeOne
// gives on the same bytes.
Decoded decodeOne(std::string_view undecoded, bool fullRead, ScanResume& resume);

class KeyDecoder {
  public:
    // Receives each message; returns false when the reader is stopping, which ends decoding of
    // this read and drops the carried-over bytes.
    using Deliver = std::function<bool(Msg&&)>;

    // Decodes one read (fullRead: it returned all kReadSize bytes) together with the bytes
    // carried over from earlier reads; hands each message over before decoding the next.
    // Returns false when deliver asked to stop.
    bool feed(std::string_view read, bool fullRead, const Deliver& deliver);

    std::size_t carriedOver() const { return carried_.size(); }

  private:
    GrowingBuffer carried_;
    ScanResume resume_;  // for the message at the start of carried_
};

}  // namespace searchbox::terminal
