// The picker example measured under a pseudo-terminal at 80x24, over 100,000 and 1,000,000
// generated lines read from a file: the time from the exec until every line is counted, key to
// paint for typing (letters and backspaces) and for Down (median and 99th percentile), idle CPU
// with the cursor blinking, and peak memory beside a session over ten lines. Prints one table
// with the goals: with a million lines a Down within two repaint periods at the median, idle CPU
// within the search program's budget, peak memory within twice the lines' bytes plus the small
// session's. Exits with status 1 when a goal is missed.
// Usage: measure_pick [pick binary]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "measure/figures.h"
#include "measure/proc_readings.h"
#include "measure/programs.h"
#include "measure/session.h"

namespace searchbox::measure {
namespace {

constexpr double kIdleBudgetMs = 0.5;  // the search program's idle budget, ms of CPU a second
constexpr int kQueries = 12;           // each typed as three letters, then taken back
constexpr int kDowns = 120;

const std::vector<std::string_view> kWords = {
    "apple",  "banana", "cherry", "delta",  "echo",   "falcon", "garnet", "harbor",
    "indigo", "jasper", "kernel", "lumen",  "marble", "nectar", "orange", "pepper",
    "quartz", "raven",  "silver", "timber", "umber",  "velvet", "walnut", "xenon",
    "yonder", "zephyr", "Amber",  "Bronze", "Copper", "Dune",   "Ember",  "Fjord"};

// The k-th line's number, as it starts the line.
std::string numberOf(std::size_t k) {
    char text[32];
    std::snprintf(text, sizeof text, "%07zu ", k);
    return text;
}

struct Lines {
    std::string path;
    std::vector<std::string> text;  // kept for the expected counts
    std::size_t bytes = 0;
};

// Lines of a number and three to seven words, written to a file of their own.
Lines makeLines(std::size_t count) {
    Lines lines;
    lines.path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                 "/measure-pick-" + std::to_string(::getpid()) + "-" + std::to_string(count);
    std::mt19937 random(static_cast<unsigned>(count));
    std::ofstream out(lines.path, std::ios::binary);
    lines.text.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::string line = numberOf(k);
        const unsigned words = 3 + random() % 5;
        for (unsigned w = 0; w < words; ++w) {
            if (w > 0) line += ' ';
            line += kWords[random() % kWords.size()];
        }
        out << line << '\n';
        lines.bytes += line.size() + 1;
        lines.text.push_back(std::move(line));
    }
    return lines;
}

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::size_t matchesOf(const Lines& lines, std::string_view query) {
    const std::string needle = folded(query);
    std::size_t count = 0;
    for (const auto& line : lines.text)
        if (folded(line).find(needle) != std::string::npos) ++count;
    return count;
}

// The field's row as painted: "> " and the query, then only blanks up to the counter.
Matcher fieldShows(const std::string& typed, const std::string& count) {
    std::string query = "> ";
    query += typed;
    std::string counter = " ";
    counter += count;
    return [query, counter](const Seen& s) {
        for (std::size_t at = s.text.find(query); at != std::string::npos;
             at = s.text.find(query, at + 1)) {
            std::size_t next = at + query.size();
            while (next < s.text.size() && s.text[next] == ' ') ++next;
            if (next > at + query.size() && s.text.compare(next - 1, counter.size(), counter) == 0)
                return true;
        }
        return false;
    };
}

Program pickOver(const std::string& binary, const Lines& lines) {
    Program p;
    p.name = "pick";
    p.argv = {binary};
    p.stdinFile = lines.path;
    p.asksPosition = true;
    p.firstFrame = textHas("/" + std::to_string(lines.text.size()));
    return p;
}

struct Figures {
    std::optional<double> loadMs;
    std::vector<double> typing, down;
    std::optional<double> idleMs;
    long peakKiB = -1;
    std::string failure;
};

void pause(std::mt19937& random, int fromMs, int toMs) {
    std::this_thread::sleep_for(
        milliseconds(fromMs + static_cast<int>(random() % (toMs - fromMs))));
}

// One key: written, then the time until the read that shows what it does.
std::optional<double> keyToPaint(Session& session, std::string_view key, const Matcher& shown) {
    session.drainNow();
    session.mark();
    const auto sent = Clock::now();
    if (!session.writeAll(key, sent + kKeyPatience)) return std::nullopt;
    const auto seen = session.waitFor(shown, sent + milliseconds(30000));
    if (!seen) return std::nullopt;
    return msBetween(sent, *seen);
}

// Queries typed a letter at a time and taken back with backspace, each key timed until the
// field shows it with its count of matches.
bool typeQueries(Session& session, const Lines& lines, Figures& f) {
    const std::string total = std::to_string(lines.text.size());
    std::mt19937 random(7);
    for (int q = 0; q < kQueries; ++q) {
        const std::string word =
            folded(kWords[static_cast<std::size_t>(q) * 7 % kWords.size()]).substr(0, 3);
        std::string query;
        auto step = [&](std::string_view key) {
            const std::string counter = std::to_string(matchesOf(lines, query)) + "/" + total;
            const auto ms = keyToPaint(session, key, fieldShows(query, counter));
            if (!ms)
                f.failure = "no paint for the query '" + query + "'";
            else
                f.typing.push_back(*ms);
            pause(random, 40, 120);
        };
        for (char c : word) {
            query += c;
            step(std::string(1, c));
        }
        while (!query.empty()) {
            query.pop_back();
            step("\x7f");
        }
        if (!f.failure.empty()) return false;
    }
    return true;
}

// Down from the first line, each key timed until the next line shows selected.
bool pressDown(Session& session, Figures& f) {
    std::mt19937 random(11);
    for (int k = 1; k <= kDowns; ++k) {
        const auto ms = keyToPaint(session, "\x1b[B", textHas("> " + numberOf(k)));
        if (!ms) {
            f.failure = "no paint for Down to line " + std::to_string(k);
            return false;
        }
        f.down.push_back(*ms);
        pause(random, 30, 90);
    }
    return true;
}

Figures measure(const std::string& binary, const Lines& lines, bool keys) {
    Figures f;
    const std::string total = std::to_string(lines.text.size());
    Session session(pickOver(binary, lines), kRows, kColumns);
    if (!session.ok()) {
        f.failure = "did not start";
        return f;
    }
    const auto loaded =
        session.waitFor(fieldShows("", total + "/" + total), Clock::now() + milliseconds(120000));
    if (!loaded) {
        f.failure = "the lines were never all counted";
        return f;
    }
    f.loadMs = msBetween(session.execed(), *loaded);
    session.drainUntil(Clock::now() + milliseconds(500));

    if (keys && !(typeQueries(session, lines, f) && pressDown(session, f))) return f;

    // Idle: the cursor blinks and nothing else happens.
    session.drainUntil(Clock::now() + milliseconds(2000));
    const CpuSample before = sampleCpu(session.pid());
    const auto from = Clock::now();
    session.drainUntil(from + milliseconds(6000));
    const CpuSample after = sampleCpu(session.pid());
    f.idleMs = (after.runMs - before.runMs) / (msBetween(from, Clock::now()) / 1000.0);
    f.peakKiB = vmHwmKiB(session.pid());
    return f;
}

std::string shown(std::optional<double> v, const char* format = "%.1f") {
    if (!v) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, *v);
    return text;
}

std::optional<double> percentileOf(const std::vector<double>& v, double q) {
    if (v.empty()) return std::nullopt;
    return q == 50 ? median(v) : percentile(v, q);
}

// One row of the table, and the goals below it when they apply; false when a goal is missed.
bool measureRow(const std::string& binary, std::size_t count, double smallMiB, bool goals) {
    const Lines lines = makeLines(count);
    const Figures f = measure(binary, lines, true);
    ::unlink(lines.path.c_str());
    const double bytesMiB = static_cast<double>(lines.bytes) / (1024 * 1024);
    const double peakGoal = 2 * bytesMiB + smallMiB;
    const std::optional<double> peak =
        f.peakKiB < 0 ? std::nullopt : std::optional<double>(static_cast<double>(f.peakKiB) / 1024);
    const auto downMedian = percentileOf(f.down, 50);
    std::printf("%-10zu %8.1f %9s %9s %9s %9s %9s %9s %10s %10.1f\n", count, bytesMiB,
                shown(f.loadMs, "%.0f").c_str(), shown(percentileOf(f.typing, 50)).c_str(),
                shown(percentileOf(f.typing, 99)).c_str(), shown(downMedian).c_str(),
                shown(percentileOf(f.down, 99)).c_str(), shown(f.idleMs, "%.2f").c_str(),
                shown(peak).c_str(), peakGoal);
    if (!f.failure.empty()) {
        std::printf("  %zu lines: %s\n", count, f.failure.c_str());
        return false;
    }
    if (!goals) return true;
    const bool down = downMedian && *downMedian <= 2 * kPeriodMs;
    const bool idle = f.idleMs && *f.idleMs <= kIdleBudgetMs;
    const bool memory = peak && *peak <= peakGoal;
    std::printf(
        "\ngoals with %zu lines: Down p50 <= %.1f ms (two periods): %s; idle <= %.2f ms/s: %s; "
        "peak <= %.1f MiB (twice the lines' bytes and the small session's): %s\n",
        count, 2 * kPeriodMs, down ? "met" : "MISSED", kIdleBudgetMs, idle ? "met" : "MISSED",
        peakGoal, memory ? "met" : "MISSED");
    return down && idle && memory;
}

}  // namespace
}  // namespace searchbox::measure

int main(int argc, char** argv) {
    using namespace searchbox::measure;
    const std::string binary = argc > 1 ? argv[1] : SEARCHBOX_PICK_PROGRAM;

    const Lines few = makeLines(10);
    const Figures small = measure(binary, few, false);
    ::unlink(few.path.c_str());
    if (!small.failure.empty() || small.peakKiB < 0) {
        std::printf("pick over 10 lines: %s\n", small.failure.c_str());
        return 1;
    }
    const double smallMiB = static_cast<double>(small.peakKiB) / 1024;
    std::printf(
        "pick at %dx%d, repaint period %.1f ms; a session over 10 lines shows them all "
        "%s ms after its exec and peaks at %.1f MiB\n\n",
        kColumns, kRows, kPeriodMs, shown(small.loadMs, "%.0f").c_str(), smallMiB);
    std::printf("%-10s %8s %9s %9s %9s %9s %9s %9s %10s %10s\n", "lines", "MiB", "load ms",
                "type p50", "type p99", "down p50", "down p99", "idle ms/s", "peak MiB",
                "peak goal");
    bool met = measureRow(binary, 100000, smallMiB, false);
    met = measureRow(binary, 1000000, smallMiB, true) && met;
    return met ? 0 : 1;
}
