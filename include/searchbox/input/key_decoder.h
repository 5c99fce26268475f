// Turns bytes read from the terminal into key events and other input messages, in input order.
// Owns no file descriptor and no clock.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "searchbox/core/message.h"

namespace searchbox::input {

inline constexpr std::size_t kReadSize = 256;  // the input reader reads at most this much

// One decoded message and the bytes it took. consumed == 0: no message can be made yet, the
// bytes wait for the next chunk.
struct Decoded {
    std::size_t consumed = 0;
    core::Msg msg;
};

// Whether more bytes may follow a chunk of input. The decoder has no clock: what a chunk leaves
// unfinished at its end is settled by this alone.
//   More::MayFollow: whatever may still grow into a longer message waits, carried over, for the
//     next chunk: a lone ESC, ESC and one character, a control sequence without its final byte
//     (ESC [ 1 ; 5), a mouse report or paste start marker cut short, the start of a longer key
//     sequence (ESC ESC before [ A), a focus report with nothing after it yet, a UTF-8 character
//     cut short, and a run of text that reaches the end (it may go on). However the input is cut,
//     chunks that all say MayFollow but the last give the messages of one chunk: a UTF-8
//     character split across chunks is never lost.
//   More::No: the end of the chunk is the end of the input for now, and everything is decoded as
//     it stands: a lone ESC is the Esc key at once, ESC [ is Alt+[, each byte of a UTF-8
//     character cut short is an unknown byte.
// A bracketed paste waits for its end marker either way. At the end of its input a client makes
// one more call with an empty chunk and More::No: a trailing ESC then becomes the Esc key, and
// nothing stays carried over but a paste whose end marker never came. A terminal sends no end: a
// loop reading one says MayFollow after a read that filled its buffer and No after one that did
// not, or MayFollow always and an empty No chunk once a wait of its own for more runs out.
enum class More { No, MayFollow };

// Decodes the message at the start of `undecoded`, which runs to the end of what has arrived. A
// KeyEvent, MouseEvent, FocusGainedMsg, FocusLostMsg, UnknownByteMsg or UnknownSequenceMsg; never
// an empty message when consumed > 0. Each call scans from the start: a program that reads a
// terminal feeds a KeyDecoder instead, which resumes a long paste's scan.
Decoded decodeOne(std::string_view undecoded, More more);

// The same for a terminal read of at most kReadSize bytes (fullRead: it returned all of them), as
// the runner's input reader reads. A full read waits only for a run of text that reaches its end
// (a lone ESC and ESC with one character included): a sequence that the read cuts later is
// decoded as it stands. A read that was not full is More::No.
Decoded decodeOne(std::string_view undecoded, bool fullRead);

class KeyDecoder {
  public:
    // Receives each message; returns false when the reader is stopping, which ends decoding of
    // this read and drops the carried-over bytes.
    using Deliver = std::function<bool(core::Msg&&)>;

    // A decoder moved from is as a new one.
    KeyDecoder();
    ~KeyDecoder();
    KeyDecoder(KeyDecoder&&) noexcept;
    KeyDecoder& operator=(KeyDecoder&&) noexcept;

    // Decodes one chunk together with the bytes carried over from earlier ones, handing each
    // message over before decoding the next; keeps what must wait (see More) as the new
    // carried-over bytes. Returns false when deliver asked to stop.
    bool feed(std::string_view chunk, More more, const Deliver& deliver);

    // The same for one terminal read (fullRead: it returned all kReadSize bytes), with the full
    // read's rule of decodeOne.
    bool feed(std::string_view read, bool fullRead, const Deliver& deliver);

    // The bytes waiting for the next chunk.
    std::size_t carriedOver() const;

  private:
    // The carried-over bytes and where the scan of the message at their start stopped; made by
    // the first feed.
    struct State;
    std::unique_ptr<State> state_;

    // Appends the chunk to the carried-over bytes and decodes them under state_'s rule.
    bool decodeWith(std::string_view chunk, const Deliver& deliver);
};

}  // namespace searchbox::input
