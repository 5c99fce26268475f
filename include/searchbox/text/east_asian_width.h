// The East Asian width setting: whether ambiguous-width characters take two cells in the search
// field's scans. A pure function of the variables handed in; the program reads them and decides
// once, at its start.
#pragma once

#include <optional>
#include <string>

namespace searchbox::text {

// Set to "1" it turns the setting on, set to anything else non-empty it turns it off, whatever
// the locale says.
inline constexpr const char* kEastAsianWidthVariable = "SEARCHBOX_EAST_ASIAN_WIDTH";

// The variables that decide the setting; an unset variable is empty.
struct EastAsianEnvironment {
    std::optional<std::string> override;  // kEastAsianWidthVariable
    std::optional<std::string> lcAll;
    std::optional<std::string> lcCtype;
    std::optional<std::string> lang;
};

bool eastAsianWidthSetting(const EastAsianEnvironment& environment);

}  // namespace searchbox::text
