// The resize storm: a thousand window-size changes within one second, alternating two sizes and
// ending on a third, wider one; the time from the last change until that size is painted (and
// stays), and the peak memory after it.
#include <signal.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "measure/proc_readings.h"
#include "measure/sections.h"
#include "measure/session.h"

namespace searchbox::measure {
namespace {

struct ResizeFigures {
    Figure finalPainted, peakKiB;
};

constexpr int kStormRows = 28;
constexpr int kStormColumns = 90;
constexpr int kFinalRows = 30;
constexpr int kFinalColumns = 100;

// Runs one storm in a fresh session. Even steps set 28x90 and odd ones 24x80, the size the session
// starts with, so the first step is already a real change; with 1000 changes the last but one (i =
// 998) is 28x90, and the final 30x100 differs from it too.
ResizeFigures measureResize(const Program& program, int changes) {
    ResizeFigures f;
    auto session = startSession(program);
    if (!session) {
        f.finalPainted = f.peakKiB = {std::nullopt, "no first frame"};
        return f;
    }
    session->drainUntil(Clock::now() + kSettle);
    const pid_t group = session->pid();  // the session leader heads its own process group
    // Each change is due at start + step * i, not one step after the previous one, so a late
    // change does not push back the rest: the last of 1000 is due at 999 x 0.95 ms, about 949 ms.
    // The wait for each keeps reading, or the program could block on a full terminal buffer.
    const auto start = Clock::now();
    const auto step = std::chrono::microseconds(950);
    Clock::time_point last;
    for (int i = 0; i < changes; ++i) {
        const bool final = i == changes - 1;
        winsize size{};
        size.ws_row = static_cast<unsigned short>(final ? kFinalRows : i % 2 ? kRows : kStormRows);
        size.ws_col = static_cast<unsigned short>(final   ? kFinalColumns
                                                  : i % 2 ? kColumns
                                                          : kStormColumns);
        while (Clock::now() < start + step * i) session->drainNow();
        if (final) {
            // Output of the storm is read and forgotten before the last change, so that only what
            // is read from here on can count as the final paint.
            session->drainNow();
            session->mark();
        }
        // The size is set before the signal is sent, so a program that asks for it on SIGWINCH
        // gets the new one.
        ioctl(session->master(), TIOCSWINSZ, &size);
        kill(-group, SIGWINCH);
        last = Clock::now();
    }
    const double stormMs = msBetween(start, last);
    const auto shown =
        session->waitFor(program.resized(kFinalRows, kFinalColumns), last + milliseconds(10000));
    if (!shown) {
        f.finalPainted = {std::nullopt, session->alive() ? "final size never painted" : "ended"};
    } else {
        f.finalPainted = {msBetween(last, *shown), ""};
        // The final size must stay: no later paint may show one of the storm's sizes.
        session->mark();
        // Keeps what is painted during the settling time. The two checks after it have a deadline
        // of now, so waitFor only tests that kept output. The sizes can be told apart by width:
        // searchbox's corner is indented by 21, 26 or 31 cells at 80, 90 or 100 columns.
        session->drainUntil(Clock::now() + kSettle);
        if (session->waitFor(program.resized(kStormRows, kStormColumns), Clock::now()) ||
            session->waitFor(program.resized(kRows, kColumns), Clock::now()))
            f.finalPainted = {std::nullopt, "an earlier size was painted after the final one"};
        std::fprintf(stderr, "  %s: %d changes in %.1f ms, final size painted %.2f ms later\n",
                     program.name.c_str(), changes, stormMs, msBetween(last, *shown));
    }
    // Replaces the note already there, also that of a failed run; a measured value stays.
    if (stormMs > 1100)
        f.finalPainted.note = "storm took " + std::to_string(static_cast<int>(stormMs)) + " ms";
    // Read while the session still exists, since the child ends with it. A reading of -1 leaves
    // the figure without a value.
    const long peak = vmHwmKiB(session->pid());
    if (peak > 0) f.peakKiB = {static_cast<double>(peak), ""};
    return f;
}

}  // namespace

std::vector<Row> resizeStormRows(const Plan& plan) {
    std::vector<Row> rows;
    const int changes = 1000;
    Row painted{"resize storm (1000 changes in 1 s): final size painted after the last change",
                "ms",
                {},
                "",
                nullptr};
    Row peak{
        "resize storm: peak memory after it (VmHWM)", "MiB", {}, "<= 6 (budget)", [](double v) {
            return v <= 6;
        }};
    // Both rows get one figure per program in the plan's order, which is what lines them up with
    // the table's columns.
    for (const Program& p : plan.programs) {
        progress("resize storm in " + p.name);
        std::vector<Figure> a, m;
        for (int i = 0; i < plan.resizeRuns; ++i) {
            ResizeFigures f = measureResize(p, changes);
            a.push_back(f.finalPainted);
            m.push_back(kibToMib(f.peakKiB));
        }
        painted.figures.push_back(medianOf(a));
        peak.figures.push_back(medianOf(m));
    }
    rows.push_back(painted);
    rows.push_back(peak);
    return rows;
}

}  // namespace searchbox::measure
