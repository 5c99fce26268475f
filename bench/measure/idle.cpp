// The idle cost: context switches and CPU time per second, over all threads, across a quiet
// stretch with the cursor blinking, against the design's budgets.
#include <vector>

#include "measure/proc_readings.h"
#include "measure/sections.h"
#include "measure/session.h"

namespace searchbox::measure {
namespace {

// Wake-ups and CPU time per second over a quiet stretch with the cursor blinking.
struct IdleFigures {
    Figure wakeups, statMs, runMs;
    int threads = 0;
};

IdleFigures measureIdle(const Program& program, milliseconds stretch) {
    IdleFigures f;
    auto session = startSession(program);
    if (!session) {
        f.wakeups = f.statMs = f.runMs = {std::nullopt, "no first frame"};
        return f;
    }
    session->drainUntil(Clock::now() + milliseconds(2000));  // let the start-up settle
    const CpuSample before = sampleCpu(session->pid());
    const auto from = Clock::now();
    session->drainUntil(from + stretch);
    const CpuSample after = sampleCpu(session->pid());
    const double seconds = msBetween(from, Clock::now()) / 1000.0;
    f.wakeups = {static_cast<double>(after.contextSwitches - before.contextSwitches) / seconds, ""};
    f.statMs = {(after.statMs - before.statMs) / seconds, ""};
    f.runMs = {(after.runMs - before.runMs) / seconds, ""};
    f.threads = after.threads;
    return f;
}

}  // namespace

std::vector<Row> idleRows(const Plan& plan) {
    std::vector<Row> rows;
    // The design's budgets: the blink paints about twice a second.
    Row wake{
        "idle wake-ups (context switches, all threads)", "1/s", {}, "<= 3 (budget)", [](double v) {
            return v <= 3;
        }};
    // One clock tick in ten seconds reads as 1 ms/s: the schedstat row decides the goal.
    Row cpuStat{"idle CPU time (utime+stime, 10 ms ticks)", "ms/s", {}, "", nullptr};
    Row cpuRun{"idle CPU time (schedstat run time)", "ms/s", {}, "<= 0.50 (budget)", [](double v) {
                   return v <= 0.5;
               }};
    for (const Program& p : plan.programs) {
        progress("idle " + p.name);
        IdleFigures f = measureIdle(p, plan.idleStretch);
        wake.figures.push_back(f.wakeups);
        cpuStat.figures.push_back(f.statMs);
        cpuRun.figures.push_back(f.runMs);
    }
    rows.push_back(wake);
    rows.push_back(cpuStat);
    rows.push_back(cpuRun);
    return rows;
}

}  // namespace searchbox::measure
