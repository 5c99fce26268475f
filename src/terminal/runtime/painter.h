// Painting a frame as a pure function: from the rows painted last time, the new frame, the window
// size and whether a full repaint is due, the bytes to write and the rows now on the screen. Owns
// no file descriptor and no clock; the repaint timer decides when to paint and writes the bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "searchbox/core/window_size.h"

namespace searchbox::terminal {

struct Paint {
    std::string bytes;              // everything to write, in one write
    std::vector<std::string> rows;  // the rows as painted, before any cut: next time's `last`
};

// The frame's rows, split at LF; an empty frame is one empty row.
std::vector<std::string> splitRows(std::string_view frame);

// A width or height of 0 (or below) is unknown: nothing is cut, dropped or erased for it.
// `full`: rewrite every row, even those equal to last time's, and erase below a frame shorter
// than the window, whatever the screen holds there.
Paint paintFrame(const std::vector<std::string>& last, std::string_view frame, WindowSizeMsg size,
                 bool full);

}  // namespace searchbox::terminal
