// The decoder's carried-over bytes: the same bytes as a string through every change, small or
// mapped, and handed to a key event whole.
#include "searchbox/input/growing_buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace searchbox::input {
namespace {

// Both tests size their input from this threshold, so that the small and the mapped storage are
// each reached.
constexpr std::size_t kMapAt = GrowingBuffer::kMapAtLeast;

TEST(GrowingBuffer, HoldsWhatAStringWouldThroughRandomChanges) {
    // The fixed seed makes a failing step, whose number the assertions print, come back on the
    // next run.
    std::mt19937 random(2024);
    GrowingBuffer buffer;
    std::string expected;
    bool wasMapped = false;
    bool wasSmallAgain = false;
    for (int step = 0; step < 400; ++step) {
        const unsigned choice = random() % 10;
        if (choice < 7) {
            // Mostly growing, in reads and in big pieces, so that the mapping is reached.
            const std::size_t size = choice < 5 ? random() % 257 : random() % (kMapAt / 3);
            const std::string bytes(size, static_cast<char>('a' + step % 26));
            buffer.append(bytes);
            expected += bytes;
        } else if (choice < 9) {
            // The + 1 lets the whole content go and keeps the modulo from dividing by zero when it
            // is empty.
            const std::size_t count = random() % (expected.size() + 1);
            buffer.erasePrefix(count);
            expected.erase(0, count);
        } else {
            // Cuts at most a quarter off the end: from 100 bytes, 75 to 100 stay.
            const std::size_t size = expected.size() - random() % (expected.size() / 4 + 1);
            buffer.truncate(size);
            expected.resize(size);
        }
        ASSERT_EQ(buffer.size(), expected.size()) << step;
        ASSERT_TRUE(buffer.view() == expected) << step;
        // Checked one way only: a buffer that shrank to the threshold or below may still be mapped
        // here.
        if (buffer.size() > kMapAt) {
            ASSERT_TRUE(buffer.mapped()) << step;
        }
        if (buffer.mapped()) wasMapped = true;
        if (wasMapped && !buffer.mapped()) wasSmallAgain = true;
    }
    // Without these two, a run that never crossed the threshold both ways would pass unnoticed.
    EXPECT_TRUE(wasMapped);
    EXPECT_TRUE(wasSmallAgain);
}

TEST(GrowingBuffer, HandsItsBytesToAKeyEventAndIsLeftEmpty) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{5000}, kMapAt + 5000}) {
        SCOPED_TRACE(size);
        GrowingBuffer buffer;
        std::string expected;
        while (expected.size() < size) {
            // The last piece is what remains: 5000 bytes are 19 pieces of 256 and one of 136.
            const std::string read(std::min<std::size_t>(256, size - expected.size()), 'p');
            buffer.append(read);
            expected += read;
        }
        // Exact both ways, since this buffer has only grown.
        EXPECT_EQ(buffer.mapped(), size > kMapAt);
        const KeyText text = buffer.takeText();
        EXPECT_TRUE(text.view() == expected);
        EXPECT_TRUE(buffer.empty());
        EXPECT_FALSE(buffer.mapped());
        buffer.append("next");
        EXPECT_EQ(buffer.view(), "next");
    }
}

}  // namespace
}  // namespace searchbox::input
