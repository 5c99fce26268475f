// The key sequence table: byte strings the terminal sends for keys, mapped to key events. Worked
// out by the compiler from the base list and its derived entries; only the key events are made
// at run time, on first use (the program asks before main), and they are never torn down. Knows
// nothing of pastes, mouse reports or text runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "searchbox/input/key_event.h"

namespace searchbox::input {

// One row of the base list: escape sequences of xterm, rxvt, st, konsole and the Linux console.
struct BaseSequence {
    std::string_view bytes;
    KeyKind kind;
    bool alt;
};

// The longest entry that begins the bytes looked up.
struct SequenceMatch {
    std::size_t length = 0;  // 0: no entry begins the bytes
    const KeyEvent* key = nullptr;
};

class SequenceTable {
  public:
    // The table of the process; its key events are made on the first call and never destroyed,
    // so that a thread still decoding while the process exits finds it whole.
    static const SequenceTable& instance();

    // Tries the entry lengths from the longest down, one lookup per length that the bytes
    // reach; the first hit wins.
    SequenceMatch longestPrefix(std::string_view bytes) const;

    // The entry for exactly these bytes, or null.
    const KeyEvent* find(std::string_view bytes) const;

    std::size_t size() const;

    // The entry lengths that occur, longest first.
    std::span<const std::size_t> lengths() const;

    // False for a byte that begins no entry, so the decoder can skip the lookups.
    bool mayStart(unsigned char byte) const;

    // The base list the table is derived from.
    static std::span<const BaseSequence> baseList();

  private:
    SequenceTable();
    // The entry of this length whose bytes make `word` (byte i in bits 8i to 8i+7), or null.
    const KeyEvent* lookUp(std::uint64_t word, std::size_t length) const;

    const KeyEvent* events_ = nullptr;
};

}  // namespace searchbox::input
