/*
 * Feeds terminal output to a libvterm emulator and reads the resulting cells back as text,
 * attributes and differences. write passes on the bytes it is given, while play takes the whole
 * output so far and passes on only the part it has not played yet, so a polling caller can hand
 * over the same growing string each time. The row searches ask the emulator for its width on each
 * call and so follow a resize. Sizes are given here as columns then rows, but libvterm takes rows
 * first.
 */
#include "support/vterm_screen.h"

#include <cstdint>
#include <sstream>

namespace searchbox::test {
namespace {

// What the emulator keeps in the right half of a double-width character; its other fields stay
// as they were, and nothing of them shows.
constexpr std::uint32_t kRightHalf = 0xFFFFFFFF;

// Picks the length by the code point's range. U+250F takes the three-byte branch: 0xE0 | 0x2, 0x80
// | 0x14 and 0x80 | 0x0F give E2 94 8F.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool sameCell(const VTermScreenCell& a, const VTermScreenCell& b) {
    // A right half equals only another right half; its width, attributes and colours are not
    // looked at.
    if (a.chars[0] == kRightHalf || b.chars[0] == kRightHalf) return a.chars[0] == b.chars[0];
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL; ++i) {
        if (a.chars[i] != b.chars[i]) return false;
        // A zero ends the cell's characters, so whatever lies behind it is not compared.
        if (a.chars[i] == 0) break;
    }
    // Only the attributes listed here count; blink and font, for instance, do not. An indexed
    // colour and an RGB colour differ even where they would look the same.
    return a.width == b.width && a.attrs.bold == b.attrs.bold &&
           a.attrs.underline == b.attrs.underline && a.attrs.italic == b.attrs.italic &&
           a.attrs.reverse == b.attrs.reverse && a.attrs.strike == b.attrs.strike &&
           vterm_color_is_equal(&a.fg, &b.fg) && vterm_color_is_equal(&a.bg, &b.bg);
}

}  // namespace

VtermScreen::VtermScreen(int columns, int rows) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
    // Frees screen_ too, which belongs to vt_.
    vterm_free(vt_);
}

void VtermScreen::write(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

void VtermScreen::play(std::string_view output) {
    // With 100 bytes played and 130 given, bytes 100 to 129 are written. The output must extend
    // what was played before; one that is no longer than that is ignored. An escape sequence cut
    // between two calls is completed by the next, as the emulator keeps its parsing state.
    if (output.size() <= played_) return;
    write(output.substr(played_));
    played_ = output.size();
}

void VtermScreen::resize(int columns, int rows) {
    vterm_set_size(vt_, rows, columns);
}

int VtermScreen::columns() const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return columns;
}

int VtermScreen::rows() const {
    int rows = 0;
    int columns = 0;
    vterm_get_size(vt_, &rows, &columns);
    return rows;
}

VTermScreenCell VtermScreen::cell(int row, int column) const {
    // Zeroed because libvterm leaves the cell untouched when the position is outside the grid; the
    // caller then sees width 0 and no character.
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    return cell;
}

std::string VtermScreen::rowText(int row) const {
    std::string text;
    const int width = columns();
    for (int c = 0; c < width; ++c) {
        const VTermScreenCell here = cell(row, c);
        // A double-width character adds its text once, so an offset in the result is not a column,
        // all the less as the text is UTF-8.
        if (here.width == 0 || here.chars[0] == kRightHalf) continue;
        // A cell without a character becomes a space, which keeps the gaps between texts and the
        // blanks at the row's end.
        if (here.chars[0] == 0) {
            text += ' ';
            continue;
        }
        // A cell can hold a base character followed by combining ones.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && here.chars[i]; ++i) {
            appendUtf8(text, here.chars[i]);
        }
    }
    return text;
}

bool VtermScreen::reverse(int row, int column) const {
    return cell(row, column).attrs.reverse != 0;
}

std::vector<int> VtermScreen::reverseColumns(int row) const {
    std::vector<int> found;
    const int width = columns();
    for (int c = 0; c < width; ++c)
        if (reverse(row, c)) found.push_back(c);
    return found;
}

// Compares only the cell's first code point, so combining marks on the glyph do not hinder a
// match.
int VtermScreen::columnOf(int row, char32_t glyph) const {
    const int width = columns();
    for (int c = 0; c < width; ++c)
        if (cell(row, c).chars[0] == glyph) return c;
    return -1;
}

// An empty result means that the screens agree. The size comes from this screen alone, so both
// should have the same one.
std::string VtermScreen::differences(const VtermScreen& other) const {
    const int height = rows();
    const int width = columns();
    std::ostringstream out;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const VTermScreenCell a = cell(r, c);
            const VTermScreenCell b = other.cell(r, c);
            // Cells that differ only in colour or attributes are listed with the same code point
            // on both sides.
            if (!sameCell(a, b))
                out << "row " << r << " column " << c << ": U+" << std::hex << a.chars[0]
                    << " vs U+" << b.chars[0] << std::dec << "\n";
        }
    }
    const VTermPos a = cursor();
    const VTermPos b = other.cursor();
    if (a.row != b.row || a.col != b.col) out << "cursor differs\n";
    return out.str();
}

VTermPos VtermScreen::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
}

}  // namespace searchbox::test
