#include "picker.h"

#include <utility>

#include <searchbox/core/window_size.h>
#include <searchbox/field/field_state.h>
#include <searchbox/input/key_event.h>
#include <searchbox/text/cell_width.h>
#include <searchbox/text/cut_to_width.h>

namespace pick {

namespace sb = searchbox;

// Only the first cells' worth of a long line is looked at.
std::string shownLine(std::string_view line, std::int64_t width) {
    const std::size_t most = static_cast<std::size_t>(width + 1) * 8;
    if (line.size() > most) line = line.substr(0, most);
    std::string row;
    row.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7F) {
            row.push_back('?');
        } else if (byte == 0xC2 && i + 1 < line.size() &&
                   static_cast<unsigned char>(line[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(line[i + 1]) >= 0x80) {
            row.push_back('?');  // a C1 control in UTF-8
            ++i;
        } else {
            row.push_back(line[i]);
        }
    }
    return sb::text::cutToWidth(row, width);
}

Picker Picker::start(sb::style::ColourLevel level) {
    Picker picker;
    picker.input = sb::field::makeTextInput();
    sb::field::setPrompt(picker.input, "> ");
    (void)sb::field::focus(picker.input);  // Init's blink command starts the cursor
    picker.colourLevel = level;
    picker.fitField();
    return picker;
}

sb::core::Cmd Picker::Init() {
    return sb::field::blink();
}

sb::core::Cmd Picker::Update(const sb::core::Msg& msg) {
    if (const auto* read = sb::core::msgAs<LinesRead>(msg)) {
        list.add(std::move(*read->chunk));
        fitField();  // a longer count leaves the field fewer cells
        return {};
    }
    if (const auto* key = sb::core::msgAs<sb::input::KeyEvent>(msg)) {
        if (sb::input::keyNameIs(*key, "down")) {
            list.moveDown();
            return {};
        }
        if (sb::input::keyNameIs(*key, "up")) {
            list.moveUp();
            return {};
        }
        for (const char* name : {"enter", "esc", "ctrl+c"}) {
            if (!sb::input::keyNameIs(*key, name)) continue;
            ending = endingFor(name, list);
            return sb::core::quit();
        }
    } else if (const auto* size = sb::core::msgAs<sb::core::WindowSizeMsg>(msg)) {
        width = size->width > 1 ? size->width : 1;
        // The field's row stays on the screen: the list gets the rows left below it.
        const std::int64_t below = size->height - 1;
        list.setRows(below < static_cast<std::int64_t>(kListRows)
                         ? static_cast<std::size_t>(below > 0 ? below : 0)
                         : kListRows);
    }
    sb::core::Cmd command = sb::field::updateInPlace(input, msg);
    list.setQuery(sb::field::value(input));
    fitField();
    return command;
}

std::string Picker::View() const {
    std::string frame = sb::field::view(input, colourLevel);
    frame += ' ';
    frame += counter();
    const auto shown = list.shown();
    for (std::size_t row = 0; row < shown.lines.size(); ++row) {
        frame += '\n';
        const bool chosen = row == shown.selectedRow;
        const std::string line = shownLine(shown.lines[row], width - 2);
        if (chosen && colourLevel != sb::style::ColourLevel::None) {
            frame += "\x1b[7m> " + line + "\x1b[0m";
        } else {
            frame += (chosen ? "> " : "  ") + line;
        }
    }
    return frame;
}

// "matches/lines", after the field on its row.
std::string Picker::counter() const {
    return std::to_string(list.matchCount()) + "/" + std::to_string(list.lineCount());
}

// The value scrolls inside what the prompt and the counter leave of the row (one cell for the
// cursor at the end, one before the counter).
void Picker::fitField() {
    const auto used = sb::text::textCellWidth(sb::field::prompt(input)) +
                      static_cast<std::int64_t>(counter().size()) + 2;
    const auto left = width - used;
    sb::field::setWidth(input, left > 1 ? left : 1);
}

}  // namespace pick
