// The window-size event that the runner's size query makes.
#pragma once

#include <cstdint>

namespace searchbox::core {

struct WindowSizeMsg {
    std::int64_t width = 0;   // columns in character cells
    std::int64_t height = 0;  // rows
    friend bool operator==(const WindowSizeMsg&, const WindowSizeMsg&) = default;
};

}  // namespace searchbox::core
