// Mapped memory for long texts: bytes kept through growth, in place or moved by the kernel, and
// the mapping owned by exactly one value.
#include "searchbox/input/mapped_bytes.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace searchbox::input {
namespace {

std::string pattern(std::size_t size, std::size_t seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 256);
    return bytes;
}

TEST(MappedBytes, KeepsItsBytesThroughManyGrowths) {
    MappedBytes mapped;
    std::string expected;
    // Uneven pieces, so that growth happens at every kind of boundary, up to a few doublings
    // past the first page.
    for (std::size_t piece = 1; expected.size() < (std::size_t{6} << 20); piece = piece * 3 + 7) {
        const std::string bytes = pattern(piece % 70000 + 1, expected.size());
        mapped.append(bytes);
        expected += bytes;
        ASSERT_EQ(mapped.size(), expected.size());
        ASSERT_GE(mapped.capacity(), mapped.size());
    }
    EXPECT_TRUE(mapped.view() == expected);
    EXPECT_EQ(mapped.capacity() % static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)), 0u);
}

// The fault this pins: a mapping that cannot grow where it is must move with its bytes.
TEST(MappedBytes, KeepsItsBytesWhenGrowingMustMoveIt) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    MappedBytes mapped;
    mapped.reserve(page);
    const std::string first = pattern(page, 1);
    mapped.append(first);
    // A mapping right behind leaves it no room to grow in place: ours, or one already there.
    char* const behind = mapped.data() + mapped.capacity();
    void* const blocker =
        ::mmap(behind, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    const bool blocked = blocker == behind || (blocker == MAP_FAILED && errno == EEXIST);
    const char* const before = mapped.data();
    const std::string second = pattern(3 * page, 2);
    mapped.append(second);
    if (blocked) {
        EXPECT_NE(mapped.data(), before);
    }
    EXPECT_TRUE(mapped.view() == first + second);
    if (blocker != MAP_FAILED) ::munmap(blocker, page);
}

TEST(MappedBytes, TruncatesAndMovesAsOneOwner) {
    MappedBytes mapped;
    mapped.append("abcdef");
    mapped.truncate(3);
    EXPECT_EQ(mapped.view(), "abc");
    mapped.truncate(10);  // never longer than it is
    EXPECT_EQ(mapped.view(), "abc");

    MappedBytes taken(std::move(mapped));
    EXPECT_EQ(taken.view(), "abc");
    EXPECT_EQ(mapped.capacity(), 0u);
    EXPECT_EQ(mapped.data(), nullptr);

    MappedBytes other;
    other.append("xyz");
    other = std::move(taken);  // the old mapping of other goes, taken's comes over
    EXPECT_EQ(other.view(), "abc");
    mapped.append("again");  // a moved-from value is empty and usable
    EXPECT_EQ(mapped.view(), "again");
}

}  // namespace
}  // namespace searchbox::input
