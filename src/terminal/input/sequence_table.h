// The key sequence table: byte strings the terminal sends for keys, mapped to key events. Built
// once, on first use (the program asks before main), from the base list and its derived entries,
// only read afterwards and never torn down. Knows nothing of pastes, mouse reports or text runs.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "terminal/input/key_event.h"

namespace sb::terminal {

// One row of the base list: escape sequences of xterm, rxvt, st and the Linux console.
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
    // The table of the process, built on the first call and never destroyed, so that a thread
    // still decoding while the process exits finds it whole.
    static const SequenceTable& instance();

    // Tries the entry lengths from the longest down, one lookup per length that the bytes
    // reach; the first hit wins.
    SequenceMatch longestPrefix(std::string_view bytes) const;

    // The entry for exactly these bytes, or null.
    const KeyEvent* find(std::string_view bytes) const;

    std::size_t size() const { return entries_.size(); }

    // The entry lengths that occur, longest first.
    const std::vector<std::size_t>& lengths() const { return lengths_; }

    // False for a byte that begins no entry, so the decoder can skip the lookups.
    bool mayStart(unsigned char byte) const { return starts_[byte]; }

    // The base list the table is derived from (147 rows).
    static std::span<const BaseSequence> baseList();

  private:
    SequenceTable();
    void add(std::string bytes, KeyKind kind, bool alt);

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, KeyEvent, Hash, std::equal_to<>> entries_;
    std::vector<std::size_t> lengths_;
    bool starts_[256] = {};
};

}  // namespace sb::terminal
