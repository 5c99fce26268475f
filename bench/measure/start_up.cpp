// Start-up: from the child's exec to the read that shows the first frame, for each program and
// for the minimal program that sets the goal's floor.
#include <optional>
#include <string>
#include <vector>

#include "measure/sections.h"
#include "measure/session.h"

namespace searchbox::measure {
namespace {

// From the exec to the first frame's read.
Figure measureStart(const Program& program) {
    std::optional<double> ms;
    auto session = startSession(program, kRows, kColumns, &ms);
    if (!session) return {std::nullopt, "no first frame"};
    return {ms, ""};
}

}  // namespace

// The first frame is painted at the first tick of the repaint grid, one period after the program
// has set the terminal up; so at most one period, the least a program's start takes here, and
// 1 ms of the program's own work.
std::vector<Row> startUpRows(const Plan& plan) {
    std::vector<Row> rows;
    Row row{"start-up to the first frame", "ms", {}, "", nullptr};
    for (const Program& p : plan.programs) {
        progress("start-up of " + p.name);
        std::vector<Figure> all;
        for (int i = 0; i < plan.startRuns; ++i) all.push_back(measureStart(p));
        row.figures.push_back(medianOf(all));
    }
    progress("start-up of a minimal program");
    std::vector<Figure> all;
    for (int i = 0; i < plan.startRuns; ++i) all.push_back(measureStart(plan.floorProgram));
    const Figure floor = medianOf(all);
    setGoal(row, floor.value ? std::optional(kPeriodMs + *floor.value + 1) : std::nullopt,
            "period " + fixed(kPeriodMs) + " + floor + 1", floor.note);
    rows.push_back(row);
    rows.push_back(
        floorRow("a minimal program, exec to its first byte", "ms", floor, plan.programs.size()));
    return rows;
}

}  // namespace searchbox::measure
