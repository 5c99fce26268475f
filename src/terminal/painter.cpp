#include "terminal/painter.h"

#include <cstdint>

#include "text/cell_width.h"
#include "text/cut_to_width.h"
#include "text/lines.h"

namespace sb::terminal {
namespace {

constexpr std::string_view kHome = "\x1b[H";
constexpr std::string_view kEraseLineRight = "\x1b[K";
constexpr std::string_view kEraseBelow = "\x1b[J";

}  // namespace

std::vector<std::string> splitRows(std::string_view frame) {
    std::vector<std::string> rows;
    text::forEachLine(frame, [&rows](std::string_view row) { rows.emplace_back(row); });
    return rows;
}

Paint paintFrame(const std::vector<std::string>& last, std::string_view frame, WindowSizeMsg size,
                 bool full) {
    Paint paint;
    paint.rows = splitRows(frame);
    std::vector<std::string>& rows = paint.rows;
    if (size.height > 0 && static_cast<std::int64_t>(rows.size()) > size.height)
        rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(size.height));

    std::string& out = paint.bytes;
    out.reserve(frame.size() + 16 * rows.size() + 16);
    out += kHome;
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
        std::int64_t width = text::textCellWidth(rows[i]);
        if (size.width > 0 && width > size.width) {
            const std::string cut = text::cutToWidth(rows[i], size.width);
            out += cut;
            width = text::textCellWidth(cut);
        } else {
            out += rows[i];
        }
        const bool narrower = size.width > 0 && width < size.width;
        if (narrower) out += kEraseLineRight;
        lastFillsWidth = size.width > 0 && !narrower;
        if (more) out += "\r\n";
    }
    if (count < last.size()) {
        // Erasing below from the cursor would also erase the last row when the cursor still
        // stands on it: at its start after a skipped row, or on its last cell when the row fills
        // the width. Step to the row below first; when the frame fills the window (it shrank)
        // there is no row below to erase, and stepping down would scroll.
        const bool onLastRow = lastSkipped || lastFillsWidth;
        const bool rowBelow = size.height <= 0 || static_cast<std::int64_t>(count) < size.height;
        if (onLastRow && rowBelow) out += lastSkipped ? "\n" : "\r\n";
        if (!onLastRow || rowBelow) out += kEraseBelow;
    }
    out += "\x1b[";
    out += std::to_string(count);
    out += ";H";
    return paint;
}

}  // namespace sb::terminal
