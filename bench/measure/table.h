// The table the measuring program prints: one row a measure, one column a program (ours first),
// our figure divided by each of theirs, and our figure's goal with whether it is met. Printing
// only; measures nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measure/figures.h"

namespace searchbox::measure {

struct Row {
    std::string measure;
    std::string unit;
    std::vector<Figure> figures;  // one per program, ours first
    std::string goal;             // empty when none
    std::function<bool(double)> meets;
};

void printTable(const std::vector<Row>& rows, const std::vector<std::string>& names);

// A figure with two decimals, as goals show their parts.
std::string fixed(double v);

// The goal of a row whose limit is worked out in this run: at most `limit`, shown with the sum
// or product it came from. Without its floor the row has no goal, and says why.
void setGoal(Row& row, std::optional<double> limit, const std::string& how,
             const std::string& missing = "");

// A floor measured in this run, shown in our column only: it belongs to the machine, not to a
// program.
Row floorRow(const std::string& measure, const std::string& unit, const Figure& floor,
             std::size_t columns);

}  // namespace searchbox::measure
