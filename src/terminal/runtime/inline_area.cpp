#include "terminal/runtime/inline_area.h"

#include <algorithm>

namespace searchbox::runtime {

InlineArea::InlineArea(std::int64_t mostRows, std::int64_t firstRow, std::int64_t windowHeight)
    : mostRows_(std::max<std::int64_t>(mostRows, 1)),
      firstRow_(std::max<std::int64_t>(firstRow, 1)),
      windowHeight_(std::max<std::int64_t>(windowHeight, 0)) {}

InlineArea::Placement InlineArea::place(std::int64_t frameRows) {
    std::int64_t most = mostRows_;
    if (windowHeight_ > 0) most = std::min(most, windowHeight_);
    held_ = std::max(held_, std::clamp<std::int64_t>(frameRows, 1, most));

    Placement placement{{}, 0, 0, moved_};
    moved_ = false;
    // Line feeds on the bottom row scroll the shell's lines up by just the rows missing, and the
    // rows painted so far go up with them, so what the painter last wrote is still there.
    const std::int64_t bottom = firstRow_ + held_ - 1;
    if (windowHeight_ > 0 && bottom > windowHeight_) {
        const std::int64_t missing = bottom - windowHeight_;
        placement.prefix += "\x1b[" + std::to_string(windowHeight_) + ";1H";
        placement.prefix.append(static_cast<std::size_t>(missing), '\n');
        firstRow_ -= missing;
        noted_ = false;
    }
    // The terminal keeps the first row's place with the saved cursor, so a give-back from a
    // signal handler finds the rows as the bytes written so far left them.
    if (!noted_) {
        placement.prefix += "\x1b[" + std::to_string(firstRow_) + ";1H";
        placement.prefix += kNotePlace;
        noted_ = true;
    }
    placement.originRow = firstRow_;
    placement.rows = held_;
    return placement;
}

void InlineArea::resize(std::int64_t windowHeight) {
    windowHeight_ = std::max<std::int64_t>(windowHeight, 0);
    if (windowHeight_ <= 0) return;
    held_ = std::min(held_, std::min(mostRows_, windowHeight_));
    if (firstRow_ + held_ - 1 > windowHeight_) firstRow_ = windowHeight_ - held_ + 1;
    firstRow_ = std::max<std::int64_t>(firstRow_, 1);
    noted_ = false;
    moved_ = true;
}

void InlineArea::restart(std::int64_t firstRow) {
    firstRow_ = std::max<std::int64_t>(firstRow, 1);
    held_ = 0;
    noted_ = false;
    moved_ = true;
}

std::string InlineArea::leaveFrame(std::int64_t frameRows) {
    std::string bytes = "\0338\r";
    bytes.append(static_cast<std::size_t>(std::max<std::int64_t>(frameRows, 0)), '\n');
    return bytes;
}

}  // namespace searchbox::runtime
