/*
 * Formats rows of figures as a Markdown table on standard output and builds the goals that go with
 * them. setGoal and floorRow prepare rows; printTable then renders each one, taking the first
 * figure as ours, dividing it by each other figure and testing it against the goal. A missing
 * value is carried through as its note, so a failed measure still fills its cell.
 */
#include "measure/table.h"

#include <cstdio>

namespace searchbox::measure {
namespace {

std::string show(const Figure& f, int decimals) {
    if (!f.value) return f.note;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, *f.value);
    std::string s = buffer;
    if (!f.note.empty()) s += " (" + f.note + ")";
    return s;
}

// Three significant digits: 12.5 against 50 gives "0.25". A zero divisor is handled apart, and two
// zeros count as equal.
std::string ratio(const Figure& ours, const Figure& theirs) {
    if (!ours.value || !theirs.value) {
        // Theirs ran out of time where ours finished.
        if (ours.value && theirs.note.rfind("timeout", 0) == 0) return "< 1";
        return "-";
    }
    if (*theirs.value == 0) return *ours.value == 0 ? "1" : "inf";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", *ours.value / *theirs.value);
    return buffer;
}

int decimalsFor(const std::string& unit) {
    if (unit == "B/B") return 2;
    if (unit == "MiB") return 1;
    return 2;
}

}  // namespace

void printTable(const std::vector<Row>& rows, const std::vector<std::string>& names) {
    std::printf("| measure | unit |");
    for (const std::string& n : names) std::printf(" %s |", n.c_str());
    for (std::size_t i = 1; i < names.size(); ++i) std::printf(" ours/%s |", names[i].c_str());
    std::printf(" goal | met |\n|---|---|");
    // One column per program and one ratio for each but the first: 3 names give 5. There must be
    // at least one name, as the unsigned count would wrap.
    for (std::size_t i = 0; i < names.size() * 2 - 1; ++i) std::printf("---:|");
    std::printf("---|---|\n");
    for (const Row& row : rows) {
        const int decimals = decimalsFor(row.unit);
        std::printf("| %s | %s |", row.measure.c_str(), row.unit.c_str());
        for (const Figure& f : row.figures) std::printf(" %s |", show(f, decimals).c_str());
        for (std::size_t i = 1; i < row.figures.size(); ++i)
            std::printf(" %s |", ratio(row.figures[0], row.figures[i]).c_str());
        std::string met = "";
        // Left blank when the row has no goal or our figure has no value.
        if (row.meets && row.figures[0].value)
            met = row.meets(*row.figures[0].value) ? "yes" : "NO";
        std::printf(" %s | %s |\n", row.goal.c_str(), met.c_str());
    }
}

std::string fixed(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    return buffer;
}

void setGoal(Row& row, std::optional<double> limit, const std::string& how,
             const std::string& missing) {
    if (!limit) {
        row.goal = "no floor: " + missing;
        row.meets = nullptr;
        return;
    }
    row.goal = "<= " + fixed(*limit) + " (" + how + ")";
    // The limit is copied into the test, which lives on in the row. The comparison uses the
    // unrounded limit, while the goal's text shows two decimals.
    row.meets = [limit = *limit](double v) { return v <= limit; };
}

// Needs at least one column. The "-" figures have no value, so their ratios print as "-" too.
Row floorRow(const std::string& measure, const std::string& unit, const Figure& floor,
             std::size_t columns) {
    std::vector<Figure> figures(columns, Figure{std::nullopt, "-"});
    figures[0] = floor;
    return {"  floor: " + measure, unit, figures, "", nullptr};
}

}  // namespace searchbox::measure
