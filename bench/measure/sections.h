// The sections of the table, one measure each, and what a run measures: the programs compared,
// the minimal program of the floors and how many runs of what. Each section measures every
// program in turn and gives its rows in the table's order, goals worked out.
#pragma once

#include <string>
#include <vector>

#include "measure/figures.h"
#include "measure/programs.h"
#include "measure/table.h"

namespace searchbox::measure {

struct Plan {
    std::vector<Program> programs;  // ours first
    // The minimal program whose start and echo are the floors of the start-up and key goals.
    Program floorProgram;
    int runs = 3;  // of each paste and its floor, and the least of each resize storm
    bool quick = false;
    int startRuns = 20;
    int keys = 200;
    int resizeRuns = 5;
    milliseconds idleStretch{10000};
};

// One line on standard error as each part of a section begins.
void progress(const std::string& what);

// Start-up, with the minimal program's floor.
std::vector<Row> startUpRows(const Plan& plan);

// Keystroke latency with the echo's floors; the peak memory of that session comes apart, for the
// table's memory rows at its end.
struct KeystrokeRows {
    std::vector<Row> rows;
    Row sessionPeak;
};
KeystrokeRows keystrokeRows(const Plan& plan);

// Wake-ups and CPU time while idle.
std::vector<Row> idleRows(const Plan& plan);

// Large pastes, with dd's 256-byte read floor, and the largest one's memory.
std::vector<Row> pasteRows(const Plan& plan);

// The resize storm and the memory after it.
std::vector<Row> resizeStormRows(const Plan& plan);

}  // namespace searchbox::measure
