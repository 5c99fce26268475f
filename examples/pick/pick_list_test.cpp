// The picker's list without a terminal: matching against a line-by-line reference over random
// lines, queries and reads, the cutting into lines at every split, the selection and its rows,
// and what each ending key prints. Exits with status 1 after the first failed check's report.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pick_list.h"

namespace {

int failures = 0;

#define CHECK(condition, ...)                                                    \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                   \
            std::fprintf(stderr, "\n");                                          \
            ++failures;                                                          \
        }                                                                        \
    } while (false)

// The input as the program reads it: the bytes cut at `cuts`, fed through the splitter.
pick::PickList listOf(std::string_view input, const std::vector<std::size_t>& cuts = {},
                      std::size_t rows = 10) {
    pick::PickList list(rows);
    pick::LineSplitter splitter;
    std::size_t from = 0;
    auto feed = [&](std::size_t to) {
        if (auto chunk = splitter.feed(input.substr(from, to - from))) list.add(std::move(*chunk));
        from = to;
    };
    for (std::size_t cut : cuts) feed(cut);
    feed(input.size());
    if (auto last = splitter.finish()) list.add(std::move(*last));
    return list;
}

std::vector<std::string> shownLines(const pick::PickList& list) {
    std::vector<std::string> lines;
    for (std::string_view line : list.shown().lines) lines.emplace_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "[" + line + "]";
    return text;
}

void matchingCases() {
    struct Case {
        const char* input;
        const char* query;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"alpha\nBeta\ngamma\n", "", {"alpha", "Beta", "gamma"}},
        {"alpha\nBeta\ngamma\n", "a", {"alpha", "Beta", "gamma"}},
        {"alpha\nBeta\ngamma\n", "BE", {"Beta"}},
        {"alpha\nBeta\ngamma\n", "mma", {"gamma"}},
        {"alpha\nBeta\ngamma\n", "x", {}},
        // Only ASCII letters fold: É and é are different, and so are the bytes beyond letters.
        {"CAFÉ\ncafé\n", "café", {"café"}},
        {"a[b\na{b\n", "A[B", {"a[b"}},
        // A line matching twice is listed once; a match at the start and at the end of a line.
        {"abab\nxab\nabx\n", "ab", {"abab", "xab", "abx"}},
        // Never across a line end, nor in a line shorter than the query.
        {"ab\ncd\n", "bc", {}},
        {"ab\nabc\n", "abc", {"abc"}},
        // Empty lines are lines: they match the empty query.
        {"\n\nx\n", "", {"", "", "x"}},
        // The last line without its LF.
        {"one\ntwo", "tw", {"two"}},
        {"one\r\ntwo\r\n", "one", {"one\r"}},
    };
    for (const auto& c : cases) {
        pick::PickList list = listOf(c.input);
        list.setQuery(c.query);
        const auto shown = shownLines(list);
        CHECK(shown == c.shown, "input %s query '%s': shown %s", joined({c.input}).c_str(), c.query,
              joined(shown).c_str());
    }
}

// The chunk-wide search and the narrowing step against a plain line-by-line match, over random
// lines read in random cuts and queries typed, erased and replaced.
void matchingAgainstReference() {
    std::mt19937 random(20270104);
    const std::string alphabet = "abAB \t-é";
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> lines(random() % 200);
        std::string input;
        for (auto& line : lines) {
            const std::size_t length = random() % 12;
            for (std::size_t i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
            input += line + "\n";
        }
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; input.size() > 0 && at < input.size();) {
            at += 1 + random() % 40;
            if (at < input.size()) cuts.push_back(at);
        }
        pick::PickList list = listOf(input, cuts, 1000);
        CHECK(list.lineCount() == lines.size(), "lines %zu", list.lineCount());
        std::string query;
        for (int step = 0; step < 12; ++step) {
            const unsigned what = random() % 4;
            if (what == 0 && !query.empty()) {
                query.pop_back();
            } else if (what == 1) {
                query = alphabet[random() % 4];
            } else {
                query += alphabet[random() % 5];
            }
            list.setQuery(query);
            std::vector<std::string> expected;
            for (const auto& line : lines)
                if (pick::foldAscii(line).find(pick::foldAscii(query)) != std::string::npos)
                    expected.push_back(line);
            if (expected.size() > 1000) expected.resize(1000);
            const auto shown = shownLines(list);
            CHECK(shown == expected && list.matchCount() == expected.size(),
                  "round %d query '%s': %s, expected %s", round, query.c_str(),
                  joined(shown).c_str(), joined(expected).c_str());
            if (failures > 0) return;
        }
    }
}

// The lines are the same however the reads cut the bytes, a line longer than any read included.
void splittingAtEveryCut() {
    const std::string input = "first\n\nsecond line\n" + std::string(300, 'x') + "\nlast";
    const pick::PickList whole = listOf(input);
    CHECK(whole.lineCount() == 5, "%zu lines", whole.lineCount());
    const auto expected = shownLines(whole);
    for (std::size_t a = 0; a <= input.size(); a += 7) {
        for (std::size_t b = a; b <= input.size(); b += 13) {
            const auto shown = shownLines(listOf(input, {a, b}));
            CHECK(shown == expected, "cut at %zu and %zu: %s", a, b, joined(shown).c_str());
            if (failures > 0) return;
        }
    }
    pick::LineSplitter splitter;
    CHECK(!splitter.feed("no end yet"), "a line without LF waits");
    CHECK(!splitter.finish() == false, "the unfinished line at the end");
    CHECK(!pick::LineSplitter().finish(), "nothing at the end of no input");
}

void selection() {
    std::string input;
    for (int i = 0; i < 25; ++i) input += "line " + std::to_string(i) + "\n";
    pick::PickList list = listOf(input, {}, 10);
    CHECK(list.selected() == "line 0", "the first line is selected");
    list.moveUp();
    CHECK(list.selected() == "line 0", "Up at the first line stays");
    for (int i = 0; i < 12; ++i) list.moveDown();
    CHECK(list.selected() == "line 12", "twelve Downs");
    auto shown = list.shown();
    CHECK(shown.lines.front() == "line 3" && shown.lines.size() == 10 && shown.selectedRow == 9,
          "the rows follow the selection down: from %s, row %zu",
          std::string(shown.lines.front()).c_str(), shown.selectedRow);
    for (int i = 0; i < 5; ++i) list.moveUp();
    shown = list.shown();
    CHECK(list.selected() == "line 7" && shown.lines.front() == "line 3" && shown.selectedRow == 4,
          "moving up inside the rows does not scroll");
    for (int i = 0; i < 40; ++i) list.moveDown();
    CHECK(list.selected() == "line 24", "Down at the last match stays");
    shown = list.shown();
    CHECK(shown.lines.front() == "line 15" && shown.selectedRow == 9, "the last rows");

    // Fewer rows keep the selection on them; lines that arrive keep it where it was.
    list.setRows(3);
    shown = list.shown();
    CHECK(shown.lines.size() == 3 && shown.lines[shown.selectedRow] == "line 24", "three rows");
    pick::LineSplitter splitter;
    list.add(*splitter.feed("line 25\n"));
    CHECK(list.selected() == "line 24" && list.matchCount() == 26, "a new line keeps it");

    // A new query selects the first match again; one with no match selects nothing.
    list.setQuery("2");
    CHECK(list.selected() == "line 2", "the query's first match: %s",
          std::string(list.selected().value_or("none")).c_str());
    list.moveDown();
    CHECK(list.selected() == "line 12", "Down among the matches");
    list.setQuery("zz");
    CHECK(!list.selected() && list.shown().lines.empty(), "nothing matches");
    list.moveDown();
    list.moveUp();
    CHECK(!list.selected(), "moves with no match");
    list.setQuery("");
    CHECK(list.selected() == "line 0" && list.matchCount() == 26, "back to every line");
}

void endings() {
    pick::PickList some = listOf("one\ntwo\n");
    some.moveDown();
    pick::PickList none = listOf("one\ntwo\n");
    none.setQuery("three");
    const pick::PickList empty = listOf("");
    struct Case {
        const pick::PickList* list;
        const char* key;
        std::optional<pick::Ending> ending;
    };
    const std::vector<Case> cases = {
        {&some, "enter", pick::Ending{"two\n", 0}},
        {&none, "enter", pick::Ending{"", 1}},
        {&empty, "enter", pick::Ending{"", 1}},
        {&some, "esc", pick::Ending{"", 1}},
        {&some, "ctrl+c", pick::Ending{"", 1}},
        {&some, "q", std::nullopt},
        {&some, "down", std::nullopt},
        {&some, "[\n]", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto ending = pick::endingFor(c.key, *c.list);
        const bool same = ending.has_value() == c.ending.has_value() &&
                          (!ending || (ending->printed == c.ending->printed &&
                                       ending->status == c.ending->status));
        CHECK(same, "key %s: %s", c.key,
              ending ? (ending->printed + " status " + std::to_string(ending->status)).c_str()
                     : "no ending");
    }
}

}  // namespace

int main() {
    matchingCases();
    matchingAgainstReference();
    splittingAtEveryCut();
    selection();
    endings();
    if (failures > 0) return 1;
    std::puts("pick_list_test: all checks passed");
    return 0;
}
