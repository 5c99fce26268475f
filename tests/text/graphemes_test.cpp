// Grapheme cluster boundaries against the Unicode conformance file GraphemeBreakTest.txt that the
// system ships, whatever its version, read at run time, through the code point form, the UTF-8
// form and the segment walk. The cluster rules leave out the Indic conjunct rule GB9c: where a
// case joins a conjunct by that rule alone, the rules must break there, and nowhere else differ.
#include "searchbox/text/graphemes.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "searchbox/text/utf8.h"
#include "text/segments.h"

namespace searchbox::text {
namespace {

constexpr const char* kUnicodeDir = "/usr/share/unicode";
constexpr const char* kTestFile = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

struct BreakCase {
    int line = 0;
    std::u32string text;
    std::vector<std::size_t> boundaries;  // code point offsets after each cluster
};

// "÷ 0020 × 0308 ÷ 0020 ÷ # comment": code points separated by ÷ (break) or × (no break).
std::vector<BreakCase> readCases(std::istream& in, int firstLine) {
    std::vector<BreakCase> cases;
    std::string line;
    for (int number = firstLine; std::getline(in, line); ++number) {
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

// Indic_Conjunct_Break, the property GB9c reads.
enum class ConjunctBreak { None, Consonant, Extend, Linker };

// The property as the Unicode data beside the test file states it (DerivedCoreProperties.txt,
// "0915..0939 ; InCB; Consonant"), which is of the test file's own version; empty where that data
// has no such property (before Unicode 15.1).
std::map<char32_t, ConjunctBreak> conjunctBreaksOfUnicodeData() {
    std::map<char32_t, ConjunctBreak> values;
    std::ifstream in(std::string(kUnicodeDir) + "/DerivedCoreProperties.txt");
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::string range;
        std::string property;
        std::string value;
        std::istringstream fields(line);
        if (!std::getline(fields, range, ';') || !std::getline(fields, property, ';') ||
            !std::getline(fields, value))
            continue;
        std::istringstream(property) >> property;
        std::istringstream(value) >> value;
        if (property != "InCB") continue;
        const ConjunctBreak kind = value == "Consonant" ? ConjunctBreak::Consonant
                                   : value == "Extend"  ? ConjunctBreak::Extend
                                   : value == "Linker"  ? ConjunctBreak::Linker
                                                        : ConjunctBreak::None;
        const std::size_t dots = range.find("..");
        const auto first = static_cast<char32_t>(std::stoul(range, nullptr, 16));
        const auto last =
            dots == std::string::npos
                ? first
                : static_cast<char32_t>(std::stoul(range.substr(dots + 2), nullptr, 16));
        for (char32_t cp = first; cp <= last; ++cp) values[cp] = kind;
    }
    return values;
}

// Where the Unicode data lacks the property, the ICU of the build may have it (from ICU 75).
constexpr bool kIcuHasConjunctBreak = U_ICU_VERSION_MAJOR_NUM >= 75;

ConjunctBreak conjunctBreakOfIcu([[maybe_unused]] char32_t cp) {
#if U_ICU_VERSION_MAJOR_NUM >= 75
    switch (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_INDIC_CONJUNCT_BREAK)) {
        case U_INCB_CONSONANT:
            return ConjunctBreak::Consonant;
        case U_INCB_EXTEND:
            return ConjunctBreak::Extend;
        case U_INCB_LINKER:
            return ConjunctBreak::Linker;
        default:
            return ConjunctBreak::None;
    }
#else
    return ConjunctBreak::None;
#endif
}

// The places in a case's text joined by GB9c: "Consonant [Extend Linker]* Linker [Extend
// Linker]* × Consonant". The other rules break there (the right side is a Consonant, never
// Extend, ZWJ or SpacingMark), so these are the places the cluster rules must break.
class ConjunctRule {
  public:
    // The Unicode data's values where it has any, else ICU's, else none.
    ConjunctRule() : values_(conjunctBreaksOfUnicodeData()), useIcu_(values_.empty()) {}
    explicit ConjunctRule(std::map<char32_t, ConjunctBreak> values) : values_(std::move(values)) {}

    bool known() const { return !values_.empty() || (useIcu_ && kIcuHasConjunctBreak); }

    std::vector<std::size_t> joins(const std::u32string& text) const {
        std::vector<std::size_t> places;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (of(text[i]) != ConjunctBreak::Consonant) continue;
            bool linked = false;
            std::size_t j = i;
            while (j > 0 && (of(text[j - 1]) == ConjunctBreak::Extend ||
                             of(text[j - 1]) == ConjunctBreak::Linker)) {
                linked = linked || of(text[j - 1]) == ConjunctBreak::Linker;
                --j;
            }
            if (linked && j > 0 && of(text[j - 1]) == ConjunctBreak::Consonant) places.push_back(i);
        }
        return places;
    }

  private:
    ConjunctBreak of(char32_t cp) const {
        if (useIcu_) return conjunctBreakOfIcu(cp);
        const auto it = values_.find(cp);
        return it == values_.end() ? ConjunctBreak::None : it->second;
    }

    std::map<char32_t, ConjunctBreak> values_;
    bool useIcu_ = false;
};

// The version in the file's first line, "# GraphemeBreakTest-15.1.0.txt".
struct FileVersion {
    int major = 0;
    int minor = 0;
    std::string text = "unknown";
};

FileVersion versionOf(const std::string& firstLine) {
    FileVersion version;
    const std::size_t dash = firstLine.find('-');
    const std::size_t end = firstLine.rfind(".txt");
    if (dash == std::string::npos || end == std::string::npos || end < dash) return version;
    version.text = firstLine.substr(dash + 1, end - dash - 1);
    char dot = 0;
    std::istringstream(version.text) >> version.major >> dot >> version.minor;
    return version;
}

class GraphemeBreakFile : public testing::Test {
  protected:
    void SetUp() override {
        std::ifstream in(kTestFile);
        if (!in) GTEST_SKIP() << kTestFile << " is missing (Debian package unicode-data)";
        std::string firstLine;
        std::getline(in, firstLine);
        version_ = versionOf(firstLine);
        cases_ = readCases(in, 2);
        for (BreakCase& c : cases_) {
            // The boundaries the rules give: the file's, and a break at each conjunct joined by
            // GB9c alone.
            const std::vector<std::size_t> joins = rule_.joins(c.text);
            if (!joins.empty()) conjunctLines_.push_back(c.line);
            c.boundaries.insert(c.boundaries.end(), joins.begin(), joins.end());
            std::sort(c.boundaries.begin(), c.boundaries.end());
        }
        RecordProperty("GraphemeBreakTest", version_.text);
        RecordProperty("cases", static_cast<int>(cases_.size()));
        RecordProperty("conjunct_cases", static_cast<int>(conjunctLines_.size()));
    }
    const ConjunctRule rule_;
    FileVersion version_;
    std::vector<BreakCase> cases_;
    std::vector<int> conjunctLines_;
};

// The reader takes every case line of the file, whatever their number in this version, and each
// case ends at the end of its text.
TEST_F(GraphemeBreakFile, ReadsEveryCaseLine) {
    std::ifstream in(kTestFile);
    int caseLines = 0;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("\u00F7", 0) == 0) ++caseLines;
    EXPECT_EQ(cases_.size(), static_cast<std::size_t>(caseLines)) << "version " << version_.text;
    for (const BreakCase& c : cases_) {
        ASSERT_FALSE(c.boundaries.empty()) << "line " << c.line;
        EXPECT_EQ(c.boundaries.back(), c.text.size()) << "line " << c.line;
    }
}

// From Unicode 15.1 the file has cases that need GB9c: they can be told only where the data
// states Indic_Conjunct_Break (DerivedCoreProperties.txt of 15.1 on, ICU 75 on).
TEST_F(GraphemeBreakFile, KnowsTheConjunctCasesOfThisVersion) {
    const bool needsConjuncts =
        version_.major > 15 || (version_.major == 15 && version_.minor >= 1);
    if (needsConjuncts)
        EXPECT_TRUE(rule_.known())
            << "GraphemeBreakTest " << version_.text << " needs GB9c, but neither " << kUnicodeDir
            << "/DerivedCoreProperties.txt nor ICU " << U_ICU_VERSION_SHORT
            << " states Indic_Conjunct_Break";
    else
        EXPECT_EQ(conjunctLines_, std::vector<int>{});
    std::cout << "GraphemeBreakTest " << version_.text << ": " << cases_.size() << " cases, "
              << conjunctLines_.size() << " of them joined by GB9c (the exception), lines";
    for (int line : conjunctLines_) std::cout << ' ' << line;
    std::cout << '\n';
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
    std::size_t checked = 0;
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
    EXPECT_GT(checked, cases_.size() / 2);
}

// The conjunct finder itself, on the rule's shapes with Devanagari's values (KA and TA Consonant,
// the virama a Linker, the nukta and ZWJ Extend): a join needs a Linker between two Consonants,
// and Extends may stand around it.
TEST(ConjunctRule, JoinsOnlyConsonantsLinkedThroughAVirama) {
    const ConjunctRule rule({{U'\u0915', ConjunctBreak::Consonant},
                             {U'\u0924', ConjunctBreak::Consonant},
                             {U'\u094D', ConjunctBreak::Linker},
                             {U'\u093C', ConjunctBreak::Extend},
                             {U'\u200D', ConjunctBreak::Extend}});
    struct Row {
        std::u32string text;
        std::vector<std::size_t> joins;
    } rows[] = {
        {U"\u0915\u094D\u0924", {2}},              // KA virama TA
        {U"\u0915\u093C\u094D\u200D\u0924", {4}},  // KA nukta virama ZWJ TA
        {U"\u0915\u094D\u094D\u0924", {3}},        // two viramas still link
        {U"\u0915\u093C\u0924", {}},               // an Extend alone does not link
        {U"\u0061\u094D\u0924", {}},               // no Consonant before the virama
        {U"\u0915\u094D\u0924\u094D\u0915", {2, 4}},
    };
    for (const Row& row : rows) EXPECT_EQ(rule.joins(row.text), row.joins) << toUtf8(row.text);
}

}  // namespace
}  // namespace searchbox::text
