// Grapheme cluster boundaries against the Unicode conformance file GraphemeBreakTest.txt, read at
// run time, through the code point form, the UTF-8 form and the segment walk.
#include "searchbox/text/graphemes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "searchbox/text/utf8.h"
#include "text/segments.h"

namespace searchbox::text {
namespace {

constexpr const char* kTestFile = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

struct BreakCase {
    int line = 0;
    std::u32string text;
    std::vector<std::size_t> boundaries;  // code point offsets after each cluster
};

// "÷ 0020 × 0308 ÷ 0020 ÷ # comment": code points separated by ÷ (break) or × (no break).
std::vector<BreakCase> readCases(std::ifstream& in) {
    std::vector<BreakCase> cases;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        BreakCase c;
        c.line = number;
        for (std::string word; words >> word;) {
            if (word == "\u00F7") {
                if (!c.text.empty()) c.boundaries.push_back(c.text.size());
            } else if (word != "\u00D7") {
                c.text.push_back(static_cast<char32_t>(std::stoul(word, nullptr, 16)));
            }
        }
        if (!c.text.empty()) cases.push_back(std::move(c));
    }
    return cases;
}

class GraphemeBreakFile : public testing::Test {
  protected:
    void SetUp() override {
        std::ifstream in(kTestFile);
        if (!in) GTEST_SKIP() << kTestFile << " is missing (Debian package unicode-data)";
        cases_ = readCases(in);
    }
    std::vector<BreakCase> cases_;
};

TEST_F(GraphemeBreakFile, HoldsEveryCase) {
    EXPECT_EQ(cases_.size(), 602u);
}

TEST_F(GraphemeBreakFile, CodePointBoundaries) {
    for (const BreakCase& c : cases_) {
        std::vector<std::size_t> got;
        for (std::size_t pos = 0; pos < c.text.size();)
            got.push_back(pos = nextClusterBoundary(c.text, pos));
        EXPECT_EQ(got, c.boundaries) << "line " << c.line;
    }
}

// Byte offsets of the given code point offsets in the UTF-8 form.
std::vector<std::size_t> byteOffsets(const std::u32string& text,
                                     const std::vector<std::size_t>& offsets) {
    std::vector<std::size_t> bytes;
    for (std::size_t offset : offsets) bytes.push_back(toUtf8(text.substr(0, offset)).size());
    return bytes;
}

TEST_F(GraphemeBreakFile, Utf8Boundaries) {
    for (const BreakCase& c : cases_) {
        const std::string utf8 = toUtf8(c.text);
        std::vector<std::size_t> got;
        for (std::size_t pos = 0; pos < utf8.size();)
            got.push_back(pos = nextClusterBoundary(utf8, pos));
        EXPECT_EQ(got, byteOffsets(c.text, c.boundaries)) << "line " << c.line;
    }
}

// The segment walk reads controls one by one, so only the cases without controls apply; they
// still cover the ASCII fast path, which hands over to the cluster rules at a non-ASCII byte.
TEST_F(GraphemeBreakFile, SegmentWalkWithoutControls) {
    int checked = 0;
    for (const BreakCase& c : cases_) {
        if (c.text.find_first_of(U"\u0001\r\n") != std::u32string::npos) continue;
        const std::string utf8 = toUtf8(c.text);
        std::vector<std::size_t> got;
        SegmentIterator it(utf8);
        for (Segment s; it.next(s);) {
            EXPECT_EQ(s.kind, Segment::Kind::Cluster) << "line " << c.line;
            got.push_back(s.end);
        }
        EXPECT_EQ(got, byteOffsets(c.text, c.boundaries)) << "line " << c.line;
        ++checked;
    }
    EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace searchbox::text
