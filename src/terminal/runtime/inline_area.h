// The rows an inline run draws on: from a first row, learnt from the cursor at the start, down
// to as many rows as its frames have needed so far, never more than the run may take or the
// window holds. Makes room below the shell's lines by scrolling only when a frame needs rows
// past the window's bottom, and says how to leave the rows at the end. A pure value: it writes
// nothing itself and owns no descriptor; the repaint timer adds its bytes to the paints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace searchbox::runtime {

class InlineArea {
  public:
    // `mostRows`: the rows the run may take (at least 1). `firstRow`: the screen row (from 1)
    // where the first frame goes, which may lie one below the window when the cursor stood on
    // the last row after text of its own; `windowHeight` 0 when unknown.
    InlineArea(std::int64_t mostRows, std::int64_t firstRow, std::int64_t windowHeight);

    // Where a frame of `frameRows` rows is painted.
    struct Placement {
        std::string prefix;      // written ahead of the paint: the room made, the place noted
        std::int64_t originRow;  // the screen row of the frame's first row
        std::int64_t rows;       // the rows held: the frame is cut to them
        bool moved;              // the rows have moved on the screen: paint them all again
    };
    Placement place(std::int64_t frameRows);

    // A new window height. Rows the window no longer holds below the first row pull it up; what
    // the terminal did to the screen is unknown, so the next paint rewrites every row held.
    void resize(std::int64_t windowHeight);
    // The first row learnt again (after the terminal was given back and taken again): the rows
    // held so far are the shell's now.
    void restart(std::int64_t firstRow);

    std::int64_t firstRow() const { return firstRow_; }
    std::int64_t heldRows() const { return held_; }

    // The place of the first row as the terminal keeps it (saved with the cursor), and the ways
    // back to it at the end, which work from wherever a paint left the cursor: the rows cleared,
    // or the last frame of `frameRows` rows left with the cursor on the row below it. ESC 7
    // saves the cursor (written "\0337": ESC, then the digit), ESC 8 goes back to it.
    static constexpr std::string_view kNotePlace = "\0337";
    static constexpr std::string_view kClearRows = "\0338\r\x1b[J";
    static std::string leaveFrame(std::int64_t frameRows);

  private:
    std::int64_t mostRows_;
    std::int64_t firstRow_;
    std::int64_t windowHeight_;
    std::int64_t held_ = 0;
    bool noted_ = false;  // the place has been saved where it is now
    bool moved_ = false;  // a resize or a new start since the last placement
};

}  // namespace searchbox::runtime
