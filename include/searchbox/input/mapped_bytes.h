// Memory mapped for one long text alone and grown in place: the kernel moves its pages to a larger
// mapping (mremap) instead of copying them, so growing never holds the text twice, and capacity
// that was never written costs no memory. Huge pages where the system offers them. Owns its
// mapping; knows nothing of what the bytes mean.
#pragma once

#include <cstddef>
#include <string_view>

namespace searchbox::input {

class MappedBytes {
  public:
    MappedBytes() = default;
    MappedBytes(MappedBytes&& other) noexcept;
    MappedBytes& operator=(MappedBytes&& other) noexcept;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;
    ~MappedBytes();

    // Makes room for `capacity` bytes in all without touching them. Throws std::bad_alloc when
    // the system refuses the mapping, as a string's growth would.
    void reserve(std::size_t capacity);
    // Appends, doubling the capacity when it runs out.
    void append(std::string_view bytes);
    // Keeps the first `size` bytes (no more than there are).
    void truncate(std::size_t size);

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    std::string_view view() const { return {data_, size_}; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // the length of the mapping, whole pages
};

}  // namespace searchbox::input
