// Bytes gathered read by read, as the key decoder carries them over: in a string while they are
// few, in memory mapped for them alone once they are many (a long paste), which grows without
// copying them, so the bytes are never held twice however long they get. Hands its bytes to a
// key event without a copy. Owns only its memory; knows nothing of what the bytes mean.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "searchbox/input/key_event.h"
#include "searchbox/input/mapped_bytes.h"

namespace searchbox::input {

class GrowingBuffer {
  public:
    // Past this size (one huge page) the bytes move into a mapping of their own: below it a
    // string's growth copies little, and its memory comes back from the heap for the next one.
    static constexpr std::size_t kMapAtLeast = std::size_t{2} << 20;

    GrowingBuffer() = default;
    explicit GrowingBuffer(std::string_view bytes) { append(bytes); }

    void append(std::string_view bytes);
    // Keeps the first `size` bytes (no more than there are).
    void truncate(std::size_t size);
    // Drops the first `count` bytes; the memory of a long text goes back once little is left.
    void erasePrefix(std::size_t count);
    // Empty, with its memory given back.
    void release();

    char* data() { return mapped() ? mapped_.data() : small_.data(); }
    std::size_t size() const { return mapped() ? mapped_.size() : small_.size(); }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return mapped() ? mapped_.view() : std::string_view(small_); }
    bool mapped() const { return mapped_.capacity() > 0; }

    // The bytes as a key event's text, taking this buffer's memory; the buffer is left empty.
    KeyText takeText();

  private:
    std::string small_;
    MappedBytes mapped_;  // holds the bytes once set up; small_ is empty then
};

}  // namespace searchbox::input
