#include "searchbox/input/mapped_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace searchbox::input {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Whole pages; whole huge pages once that large, which the system places on huge page boundaries
// so that every one of them can be a huge page.
std::size_t mappingLength(std::size_t size) {
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t unit = size >= kHugePage ? kHugePage : page;
    return (size + unit - 1) / unit * unit;
}

}  // namespace

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
    if (this != &other) {
        MappedBytes gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

MappedBytes::~MappedBytes() {
    if (data_) ::munmap(data_, capacity_);
}

void MappedBytes::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    const std::size_t length = mappingLength(capacity);
    void* mapped;
    if (data_) {
        mapped = ::mremap(data_, capacity_, length, MREMAP_MAYMOVE);
    } else {
        mapped =
            ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Huge pages where the system offers them: a long paste then costs one page fault per
        // 2 MiB instead of one per 4 KiB, about half its decoding time
        // (bench/terminal/input/key_decoder_bench). The advice stays with the mapping when it
        // grows; a system without them ignores it.
        if (mapped != MAP_FAILED) ::madvise(mapped, length, MADV_HUGEPAGE);
    }
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(mapped);
    capacity_ = length;
}

void MappedBytes::append(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) reserve(std::max(size_ + bytes.size(), 2 * capacity_));
    if (bytes.empty()) return;
    std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void MappedBytes::truncate(std::size_t size) {
    size_ = std::min(size, size_);
}

}  // namespace searchbox::input
