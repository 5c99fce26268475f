/*
 * Reduces repeated runs to single figures, where a failed run carries its reason in place of a
 * value.
 */
#include "measure/figures.h"

#include <algorithm>
#include <cmath>

namespace searchbox::measure {

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // An even count averages the middle two: 1, 2, 4, 9 gives 3. The list must not be empty.
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t rank =
        static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    // Of 40 values, p 99 gives rank 40, the largest; p 0 is raised to rank 1.
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

Figure medianOf(const std::vector<Figure>& runs) {
    std::vector<double> values;
    std::string note;
    for (const Figure& f : runs) {
        // Failed runs are left out, so the median may rest on fewer runs than were made.
        if (f.value)
            values.push_back(*f.value);
        else if (note.empty())
            note = f.note;
    }
    if (values.empty()) return {std::nullopt, note.empty() ? "no run" : note};
    return {median(values), ""};
}

Figure timeoutNote(milliseconds limit) {
    return {std::nullopt, "timeout > " + std::to_string(limit.count() / 1000) + " s"};
}

Figure kibToMib(const Figure& f) {
    if (!f.value) return f;
    return {*f.value / 1024.0, f.note};
}

}  // namespace searchbox::measure
