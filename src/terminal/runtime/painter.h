// Painting a frame as a pure function: from the rows painted last time, the new frame, the window
// size and whether a full repaint is due, the bytes to write and the rows now on the screen. Owns
// no file descriptor and no clock; the repaint timer decides when to paint and writes the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "searchbox/core/window_size.h"

namespace searchbox::runtime {

using namespace searchbox::core;

struct Paint {
    std::string bytes;              // everything to write, in one write
    std::vector<std::string> rows;  // the rows as painted, before any cut: next time's `last`
};

// The frame's rows, split at LF; an empty frame is one empty row.
std::vector<std::string> splitRows(std::string_view frame);

// A width or height of 0 (or below) is unknown: nothing is cut, dropped or erased for it.
// `full`: rewrite every row, even those equal to last time's, and erase below a frame shorter
// than the window, whatever the screen holds there.
// `originRow`: the screen row (from 1) that the frame's first row is painted on, and `size.height`
// the rows it may take from there; the window's top row for a full-screen run, the first row of
// an inline one, whose frames never reach above it.
Paint paintFrame(const std::vector<std::string>& last, std::string_view frame, WindowSizeMsg size,
                 bool full, std::int64_t originRow = 1);

}  // namespace searchbox::runtime
