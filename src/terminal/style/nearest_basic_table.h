// The nearest basic colour of every palette number, generated at build time from the HSLuv code
// (generate/palette_table_generator.cpp). Only palette.cpp reads it.
#pragma once

#include <array>
#include <cstdint>

#include "searchbox/style/palette.h"

namespace searchbox::style {

extern const std::array<std::uint8_t, kPaletteSize> kNearestBasicColour;

}  // namespace searchbox::style
