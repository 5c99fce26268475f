// Cutting a row at a width: clusters are taken while they fit, escape sequences always stay.
#include "searchbox/text/cut_to_width.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace searchbox::text {
namespace {

// Runs one table of rows through cutToWidth and compares the whole returned string, escape bytes
// included. A case passes only on an exact match, so a lost or reordered sequence fails it just as
// a wrong cut does.
struct CutCase {
    const char* name;
    std::string row;
    // Signed, so that a width below zero can be a case: -3 gives the same kind of result as 0.
    std::int64_t width;
    std::string expected;
};

const CutCase kCases[] = {
    {"narrower row unchanged", "abc", 5, "abc"},
    {"exact fit unchanged", "abc", 3, "abc"},
    {"plain cut", "abcdef", 4, "abcd"},
    {"double-width character at the edge dropped", "ab\u4E2D", 3, "ab"},
    {"everything after the dropped character goes", "a\u4E2Dbc", 2, "a"},
    {"double-width character that fits kept", "a\u4E2Db", 3, "a\u4E2D"},
    {"SGR after the cut kept", "\x1b[31mabc\x1b[0m", 2, "\x1b[31mab\x1b[0m"},
    {"escapes between dropped clusters kept", "ab\x1b[1mcd\x1b]0;t\ae", 1, "a\x1b[1m\x1b]0;t\a"},
    {"controls after the cut dropped", "ab\tc\r", 1, "a"},
    {"combining mark stays with its letter", "e\u0301f", 1, "e\u0301"},
    {"zero-width cluster at the edge kept", "a\u200Bb", 1, "a\u200B"},
    {"flag wider than the window", "\U0001F1EF\U0001F1F5", 1, ""},
    {"emoji sequence dropped whole", "x\U0001F468\u200D\U0001F469", 2, "x"},
    {"width 0 keeps only escapes", "\x1b[7ma\x1b[m", 0, "\x1b[7m\x1b[m"},
    {"negative width keeps only escapes", "a\x1b[m", -3, "\x1b[m"},
    {"empty row", "", 10, ""},
};

TEST(CutToWidth, TakesClustersWhileTheyFit) {
    for (const CutCase& c : kCases) EXPECT_EQ(cutToWidth(c.row, c.width), c.expected) << c.name;
}

}  // namespace
}  // namespace searchbox::text
