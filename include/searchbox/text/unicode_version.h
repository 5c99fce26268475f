// The version of Unicode whose properties the library's tables hold: that of the ICU the build
// generated them from, not of any ICU present at run time (the library never links ICU).
#pragma once

#include <string_view>

namespace searchbox::text {

// "major.minor" ("15.0", "16.0"), or "major.minor.update" for an update release. Widths and
// cluster boundaries of characters newer than this follow the rules for unassigned code points.
std::string_view unicodeVersion() noexcept;

}  // namespace searchbox::text
