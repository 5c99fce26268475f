#include "terminal/runtime/painter.h"

#include <algorithm>
#include <cstdint>

#include "searchbox/text/cell_width.h"
#include "searchbox/text/cut_to_width.h"
#include "text/lines.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

constexpr std::string_view kEraseLineRight = "\x1b[K";
constexpr std::string_view kEraseBelow = "\x1b[J";

}  // namespace

std::vector<std::string> splitRows(std::string_view frame) {
    std::vector<std::string> rows;
    text::forEachLine(frame, [&rows](std::string_view row) { rows.emplace_back(row); });
    return rows;
}

namespace {

// A frame taller than the window keeps its last window-height rows.
void dropRowsAbove(std::vector<std::string>& rows, std::int64_t height) {
    if (height > 0 && static_cast<std::int64_t>(rows.size()) > height)
        rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(height));
}

// Writes one row, cut at a known window width, with the rest of a narrower row erased; true when
// the row fills the width (the cursor then stands on its last cell).
bool writeRow(std::string& out, const std::string& row, std::int64_t windowWidth) {
    std::int64_t width = text::textCellWidth(row);
    if (windowWidth > 0 && width > windowWidth) {
        const std::string cut = text::cutToWidth(row, windowWidth);
        out += cut;
        width = text::textCellWidth(cut);
    } else {
        out += row;
    }
    const bool narrower = windowWidth > 0 && width < windowWidth;
    if (narrower) out += kEraseLineRight;
    return windowWidth > 0 && !narrower;
}

// After a frame with fewer rows than the last paint: erases what is left below its last row.
// Erasing below from the cursor would also erase the last row when the cursor still stands on
// it: at its start after a skipped row, or on its last cell when the row fills the width. Step to
// the row below first; when the frame fills the window (it shrank) there is no row below to
// erase, and stepping down would scroll.
void eraseBelow(std::string& out, std::size_t count, std::int64_t height, bool lastSkipped,
                bool lastFillsWidth) {
    const bool onLastRow = lastSkipped || lastFillsWidth;
    const bool rowBelow = height <= 0 || static_cast<std::int64_t>(count) < height;
    if (onLastRow && rowBelow) out += lastSkipped ? "\n" : "\r\n";
    if (!onLastRow || rowBelow) out += kEraseBelow;
}

}  // namespace

Paint paintFrame(const std::vector<std::string>& last, std::string_view frame, WindowSizeMsg size,
                 bool full, std::int64_t originRow) {
    Paint paint;
    paint.rows = splitRows(frame);
    std::vector<std::string>& rows = paint.rows;
    dropRowsAbove(rows, size.height);

    std::string& out = paint.bytes;
    out.reserve(frame.size() + 16 * rows.size() + 16);
    // The window's top row keeps the shortest form.
    if (originRow <= 1) {
        out += "\x1b[H";
    } else {
        out += "\x1b[";
        out += std::to_string(originRow);
        out += ";1H";
    }
    const std::size_t count = rows.size();
    bool lastSkipped = false;
    bool lastFillsWidth = false;
    for (std::size_t i = 0; i < count; ++i) {
        const bool more = i + 1 < count;
        if (!full && i < last.size() && last[i] == rows[i]) {
            // Unchanged: step over it. The cursor is at the start of the row, so LF alone keeps
            // it in the first column.
            if (more) out += '\n';
            lastSkipped = true;
            continue;
        }
        lastSkipped = false;
        if (i == 0) out += '\r';
        lastFillsWidth = writeRow(out, rows[i], size.width);
        if (more) out += "\r\n";
    }
    // A full paint cannot trust what the screen holds below the frame (a resize may have left
    // anything there), so a frame shorter than the window erases it too.
    const bool shorterThanWindow =
        size.height > 0 && static_cast<std::int64_t>(count) < size.height;
    if (count < last.size() || (full && shorterThanWindow))
        eraseBelow(out, count, size.height, lastSkipped, lastFillsWidth);
    out += "\x1b[";
    out +=
        std::to_string(std::max<std::int64_t>(originRow, 1) + static_cast<std::int64_t>(count) - 1);
    out += ";H";
    return paint;
}

}  // namespace searchbox::runtime
