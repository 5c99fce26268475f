// What a user sees: bytes played on libvterm, a terminal emulator, and the screen read back cell
// by cell (characters, attributes, colours, the cursor). Owns the emulator; never writes to any
// real terminal and never answers the program it shows.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace searchbox::test {

class VtermScreen {
  public:
    VtermScreen(int columns, int rows);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Feeds the bytes to the emulator.
    void write(std::string_view bytes);
    // Feeds a growing output from where the last call stopped; nothing when it has not grown.
    void play(std::string_view output);
    void resize(int columns, int rows);

    int columns() const;
    int rows() const;
    VTermScreenCell cell(int row, int column) const;
    // The row as UTF-8: empty cells are spaces, a wide character stands once, combining
    // characters follow their base.
    std::string rowText(int row) const;
    bool reverse(int row, int column) const;
    // The columns of the row drawn in reverse video, left to right.
    std::vector<int> reverseColumns(int row) const;
    // The column (0-based) where `glyph` first stands as a cell's first character, or -1.
    int columnOf(int row, char32_t glyph) const;
    // One line per cell that differs in characters, width, attributes or colours, then
    // "cursor differs" when the cursors stand apart; empty when the screens agree. Both screens
    // are read at this one's size.
    std::string differences(const VtermScreen& other) const;
    VTermPos cursor() const;

  private:
    VTerm* vt_;
    VTermScreen* screen_;
    std::size_t played_ = 0;
};

}  // namespace searchbox::test
