/*
 * Checks tests that judge eight bytes at once, packed in a 64-bit word, against plain loops over
 * the same bytes. One shared helper compares both kinds of answer, first for each byte value at
 * each place among several fillers, then for random words. The last test covers skipWords, which
 * moves over whole words while a predicate holds and returns the offset where it stopped.
 */
#include "text/ascii_words.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>

namespace searchbox::text {
namespace {

// The tests byte by byte, as the word tests must answer them for the word as a whole.
bool allAsciiByBytes(const std::string& bytes) {
    // Reading as unsigned char matters in these loops: where plain char is signed, 0x80 would be
    // negative and would pass as ASCII.
    for (unsigned char c : bytes) {
        if (c >= 0x80) return false;
    }
    return true;
}
bool noneBelowByBytes(const std::string& bytes, unsigned bound) {
    for (unsigned char c : bytes) {
        if (c < bound) return false;
    }
    return true;
}
bool allPrintableFromByBytes(const std::string& bytes, unsigned lowest) {
    for (unsigned char c : bytes) {
        if (c < lowest || c > 0x7E) return false;
    }
    return true;
}

// Needs exactly eight bytes, as both callers build, so that the word and the byte loops judge the
// same data.
void expectSameAnswers(const std::string& bytes) {
    const std::uint64_t word = wordAt(bytes, 0);
    EXPECT_EQ(allAscii(word), allAsciiByBytes(bytes));
    for (unsigned bound : {0x01u, 0x0Eu, 0x20u, 0x21u, 0x80u}) {
        EXPECT_EQ(noneBelow(word, static_cast<std::uint8_t>(bound)), noneBelowByBytes(bytes, bound))
            << "bound " << bound;
    }
    for (unsigned lowest : {0x01u, 0x20u, 0x21u}) {
        EXPECT_EQ(allPrintableFrom(word, static_cast<std::uint8_t>(lowest)),
                  allPrintableFromByBytes(bytes, lowest))
            << "lowest " << lowest;
    }
}

TEST(AsciiWords, EveryByteValueInEveryPlaceAmongPrintableAndAmongHighBytes) {
    // The fillers matter: a borrow from a failing byte runs into the bytes above it.
    for (char filler : {'a', ' ', '~', '\x01', '\xff'}) {
        for (int value = 0; value < 256; ++value) {
            for (std::size_t place = 0; place < 8; ++place) {
                std::string bytes(8, filler);
                bytes[place] = static_cast<char>(value);
                SCOPED_TRACE(testing::Message() << "filler " << int(filler) << " value " << value
                                                << " place " << place);
                expectSameAnswers(bytes);
            }
        }
    }
}

TEST(AsciiWords, RandomWordsOfBytesNearTheBounds) {
    // Bytes drawn around each bound, where an off-by-one would show.
    const std::array<unsigned char, 12> near = {0x00, 0x01, 0x0D, 0x0E, 0x1F, 0x20,
                                                0x21, 0x7E, 0x7F, 0x80, 0x81, 0xFF};
    // A fixed seed draws the same words on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, near.size() - 1);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(8, 'a');
        for (char& c : bytes) c = static_cast<char>(near[pick(random)]);
        expectSameAnswers(bytes);
    }
}

TEST(AsciiWords, SkipWordsStopsAtTheFailingWordOrBeforeTheShortTail) {
    const auto printable = [](std::uint64_t word) { return allPrintableFrom(word, ' '); };
    EXPECT_EQ(skipWords("", 0, printable), 0u);
    EXPECT_EQ(skipWords("abcdefg", 0, printable), 0u);               // shorter than a word
    // Of these 19 bytes the words at 0 and 8 pass, and the 3 bytes from 16 on are too few for
    // another.
    EXPECT_EQ(skipWords("abcdefghijklmnopqrs", 0, printable), 16u);  // the tail is left
    // The failing byte is at 10. From 0 the word at 8 holds it, so the answer is 8; from 3 the
    // very first word, bytes 3 to 10, holds it and nothing is skipped.
    EXPECT_EQ(skipWords("abcdefghij\x01lmnopqrs", 0, printable), 8u);
    EXPECT_EQ(skipWords("abcdefghij\x01lmnopqrs", 3, printable), 3u);  // from any start
    // Bytes 2 to 9 form one passing word. The result 10 is an offset into the whole text, not a
    // count from the start position.
    EXPECT_EQ(skipWords("xxabcdefgh\x01", 2, printable), 10u);
}

}  // namespace
}  // namespace searchbox::text
