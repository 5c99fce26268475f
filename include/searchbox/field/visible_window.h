// The visible window of the search field: which characters of the value are drawn when the
// value is wider than the field. Pure: indexes in, indexes out.
#pragma once

#include <string_view>

namespace searchbox::field {

// Indexes into the value: the characters from first to end - 1 are drawn.
struct VisibleWindow {
    int first = 0;
    int end = 0;
    friend bool operator==(const VisibleWindow&, const VisibleWindow&) = default;
};

// Brings the window up to date for the cursor at `cursor` and a field `width` cells wide. The
// whole-value test uses the text cell width, the scans the character cell width under the East
// Asian width setting `eastAsian`.
VisibleWindow updateVisibleWindow(VisibleWindow window, std::u32string_view value, int cursor,
                                  int width, bool eastAsian);

}  // namespace searchbox::field
