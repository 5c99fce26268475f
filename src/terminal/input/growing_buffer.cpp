#include "searchbox/input/growing_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace searchbox::input {
namespace {

constexpr std::size_t kLargeString = std::size_t{64} * 1024;
// An emptied string with more capacity than a few reads' worth gives its memory back.
constexpr std::size_t kKeptCapacity = std::size_t{4} * 1024;

}  // namespace

void GrowingBuffer::append(std::string_view bytes) {
    if (mapped()) {
        mapped_.append(bytes);
        return;
    }
    const std::size_t needed = small_.size() + bytes.size();
    if (needed > kMapAtLeast) {
        // Room for a few times as much up front: capacity never written costs nothing.
        mapped_.reserve(4 * needed);
        mapped_.append(small_);
        mapped_.append(bytes);
        std::string().swap(small_);
        return;
    }
    if (needed > small_.capacity()) {
        // Bigger steps once large, so that fewer of the bytes are copied on the way.
        const std::size_t step = small_.capacity() >= kLargeString ? 4 : 2;
        small_.reserve(std::min(kMapAtLeast, std::max(needed, small_.capacity() * step)));
    }
    small_.append(bytes);
}

void GrowingBuffer::truncate(std::size_t size) {
    if (mapped()) {
        mapped_.truncate(size);
    } else if (size < small_.size()) {
        small_.resize(size);
    }
}

void GrowingBuffer::erasePrefix(std::size_t count) {
    // A paste that waits for its end marker erases nothing after each read: no move of its bytes.
    if (count == 0) return;
    count = std::min(count, size());
    if (!mapped()) {
        small_.erase(0, count);
        if (small_.empty() && small_.capacity() > kKeptCapacity) std::string().swap(small_);
        return;
    }
    const std::string_view rest = mapped_.view().substr(count);
    if (rest.size() <= kMapAtLeast) {
        std::string kept(rest);
        release();
        small_ = std::move(kept);
        return;
    }
    std::memmove(mapped_.data(), rest.data(), rest.size());
    mapped_.truncate(rest.size());
}

void GrowingBuffer::release() {
    std::string().swap(small_);
    mapped_ = MappedBytes();
}

KeyText GrowingBuffer::takeText() {
    KeyText text = mapped() ? KeyText(std::move(mapped_)) : KeyText(std::move(small_));
    release();
    return text;
}

}  // namespace searchbox::input
