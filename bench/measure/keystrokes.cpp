// Keystroke latency: characters and backspaces typed at irregular times, each timed from its write
// to the read that shows it; the median and the 99th percentile, the same for the minimal
// program's echo that sets the goals' floors, and the session's peak memory at the end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "measure/proc_readings.h"
#include "measure/sections.h"
#include "measure/session.h"

namespace searchbox::measure {
namespace {

// Keystrokes at irregular times, a character then backspace; and the session's peak memory at the
// end.
struct KeyFigures {
    Figure median, p99, peakKiB;
};

KeyFigures measureKeys(const Program& program, int keys, std::mt19937& random) {
    auto session = startSession(program);
    if (!session) return {{std::nullopt, "no first frame"}, {std::nullopt, "no first frame"}, {}};
    session->drainUntil(Clock::now() + kSettle);
    std::uniform_int_distribution<int> gap(20, 120);
    const std::string letters = "abcdefghijklmnoprstuvwyz";  // no q: a lone q quits searchbox
    std::vector<double> latencies;
    int missed = 0;
    for (int i = 0; i < keys; ++i) {
        session->drainUntil(Clock::now() + milliseconds(gap(random)));
        session->drainNow();
        session->mark();
        const bool typing = i % 2 == 0;
        const char key =
            typing ? letters[static_cast<std::size_t>(i / 2) % letters.size()] : '\x7f';
        const Matcher shown = typing ? program.typed(key) : program.erased;
        const auto written = Clock::now();
        if (!session->writeAll(std::string_view(&key, 1), written + kKeyPatience)) break;
        const auto at = session->waitFor(shown, written + kKeyPatience);
        if (at)
            latencies.push_back(msBetween(written, *at));
        else
            ++missed;
    }
    KeyFigures f;
    const long peak = vmHwmKiB(session->pid());
    if (peak > 0) f.peakKiB = {static_cast<double>(peak), ""};
    if (latencies.empty() || missed > keys / 10) {
        f.median = f.p99 = {std::nullopt, std::to_string(missed) + " keys never shown"};
        return f;
    }
    std::fprintf(stderr,
                 "  %s: %zu keys shown, %d missed; min %.2f, median %.2f, p99 %.2f, max %.2f ms\n",
                 program.name.c_str(), latencies.size(), missed,
                 *std::min_element(latencies.begin(), latencies.end()), median(latencies),
                 percentile(latencies, 99), *std::max_element(latencies.begin(), latencies.end()));
    f.median = {median(latencies), ""};
    f.p99 = {percentile(latencies, 99), ""};
    return f;
}

}  // namespace

// A key is painted at the next tick of the repaint grid. Typed at irregular times, keys wait
// for it uniformly between nothing and one period: half a period at the median, give or take
// two standard errors of the median of that many waits (period / sqrt(keys)), and at most one
// period at the 99th percentile. On top of that comes what a program that echoes each key at
// once takes at the same rank, and 1 ms of the program's own work; at the 99th percentile 1 ms
// more for the two thread wake-ups that a key takes beyond the echo's one (the input reader
// hands it to the loop, whose repaint timer wakes at the tick), where a busy machine's delays
// gather.
KeystrokeRows keystrokeRows(const Plan& plan) {
    std::vector<Row> rows;
    std::mt19937 random(20261221);
    Row med{"keystroke latency, median of " + std::to_string(plan.keys) + " keys",
            "ms",
            {},
            "",
            nullptr};
    Row p99{"keystroke latency, 99th percentile", "ms", {}, "", nullptr};
    // The design's budget.
    Row peak{"peak memory of a normal session (VmHWM)", "MiB", {}, "<= 6 (budget)", [](double v) {
                 return v <= 6;
             }};
    for (const Program& p : plan.programs) {
        progress("keystrokes in " + p.name);
        KeyFigures k = measureKeys(p, plan.keys, random);
        med.figures.push_back(k.median);
        p99.figures.push_back(k.p99);
        peak.figures.push_back(kibToMib(k.peakKiB));
    }
    progress("keystrokes echoed by a minimal program");
    std::mt19937 floorRandom(20261222);
    const KeyFigures floor = measureKeys(plan.floorProgram, plan.keys, floorRandom);
    auto plus = [](const Figure& f, double add) {
        return f.value ? std::optional(*f.value + add) : std::nullopt;
    };
    const double spread = kPeriodMs / std::sqrt(static_cast<double>(plan.keys));
    setGoal(med, plus(floor.median, kPeriodMs / 2 + spread + 1),
            "half period " + fixed(kPeriodMs / 2) + " + " + fixed(spread) + " + floor + 1",
            floor.median.note);
    setGoal(p99, plus(floor.p99, kPeriodMs + 2), "period " + fixed(kPeriodMs) + " + floor + 2",
            floor.p99.note);
    rows.push_back(med);
    rows.push_back(
        floorRow("a minimal program's echo, median", "ms", floor.median, plan.programs.size()));
    rows.push_back(p99);
    rows.push_back(floorRow("a minimal program's echo, 99th percentile", "ms", floor.p99,
                            plan.programs.size()));
    return {rows, peak};
}

}  // namespace searchbox::measure
