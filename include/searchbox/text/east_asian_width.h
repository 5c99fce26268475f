// The East Asian width setting: whether ambiguous-width characters take two cells in the search
// field's scans. A pure function of the variables handed in; the program reads them and decides
// once, at its start.
#pragma once

#include <optional>
#include <string>

namespace searchbox::text {

// The values that decide the setting; an unset variable is empty.
struct EastAsianEnvironment {
    // A program's own choice, whatever the locale says: "1" turns the setting on, anything else
    // non-empty turns it off. Empty or absent, the locale decides.
    std::optional<std::string> forced;
    std::optional<std::string> lcAll;
    std::optional<std::string> lcCtype;
    std::optional<std::string> lang;
};

bool eastAsianWidthSetting(const EastAsianEnvironment& environment);

}  // namespace searchbox::text
