/*
 * Chooses the range of characters to draw so that the view follows the cursor. Text that fits is
 * shown whole; otherwise the window stays put while the cursor is inside it and is measured again
 * from the cursor once that leaves on either side.
 */
#include "searchbox/field/visible_window.h"

#include <algorithm>

#include "searchbox/text/cell_width.h"
#include "searchbox/text/char_cell_width.h"

namespace searchbox::field {

VisibleWindow updateVisibleWindow(VisibleWindow window, std::u32string_view value, int cursor,
                                  int width, bool eastAsian) {
    const int length = static_cast<int>(value.size());
    if (width <= 0 || text::textCellWidth(value) <= width) return {0, length};

    window.end = std::min(window.end, length);
    if (cursor < window.first) {
        // Reaching right from the cursor allows one cell more than the width.
        window.first = cursor;
        int sum = 0;
        int taken = 0;
        for (int i = window.first; i < length; ++i) {
            sum += text::charCellWidth(value[static_cast<std::size_t>(i)], eastAsian);
            if (sum <= width + 1) ++taken;
            if (sum > width) break;
        }
        // With width 5 and one-cell characters, the sixth brings sum to 6 and still counts, so end
        // is first + 6.
        window.end = window.first + taken;
    } else if (cursor >= window.end) {
        // Reaching left from the cursor; position 0 is never counted by this scan.
        window.end = cursor;
        int sum = 0;
        window.first = cursor;
        for (int i = cursor - 1; i > 0 && sum < width; --i) {
            const int cell = text::charCellWidth(value[static_cast<std::size_t>(i)], eastAsian);
            if (sum + cell > width) break;
            sum += cell;
            // Width 5 and cursor 10 give first 5 and end 10, with the cursor just past the last
            // character.
            window.first = i;
        }
    }
    return window;
}

}  // namespace searchbox::field
