// The search screen: the program's one screen model. It holds the search field and the window
// size, picks out the two quit keys and draws the whole window as one frame. A plain value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "searchbox/clipboard/clipboard.h"
#include "searchbox/core/command.h"
#include "searchbox/core/message.h"
#include "searchbox/field/text_input.h"
#include "searchbox/style/colour_level.h"

namespace searchbox {

// What the screen is set up with: the settings the program works out from its environment and
// terminal at the start (process_settings.h), handed in as one value so that nothing below reads
// them for itself.
struct Settings {
    style::ColourLevel colourLevel = style::ColourLevel::None;
    bool eastAsianWidth = false;           // ambiguous-width characters take two cells in the field
    clipboard::ClipboardChoice clipboard;  // what a paste runs; unavailable unless chosen
    friend bool operator==(const Settings&, const Settings&) = default;
};

struct model {
    field::TextInput textInput;
    std::int64_t width = 0;  // 0 is the loading state
    std::int64_t height = 0;
    // How the field is styled; fixed by initialModel, so that View reads nothing but the model.
    style::ColourLevel colourLevel = style::ColourLevel::None;

    core::Cmd Init() const;
    std::pair<model, core::Cmd> Update(const core::Msg& msg) const&;
    // The same, handed this model itself, which becomes the next: the runner calls this one, so
    // that a message copies nothing.
    std::pair<model, core::Cmd> Update(const core::Msg& msg) &&;
    std::string View() const;
    // The same frame appended to `frame`, which the runner hands over empty, keeping the memory
    // of earlier frames: a frame fills the window, so every message would allocate one.
    void View(std::string& frame) const;
};

// The starting model. Each setting goes where it is read: the colour level into the model for
// View, the East Asian width setting among the field's settings, the clipboard choice into the
// paste command handed to the field.
model initialModel(const Settings& settings);

// The content inside the thick border with one space of padding left and right.
std::string drawBox(std::string_view content);

// The box placed at the top of a window of the given size, centred with the odd space to the
// right, and every other cell filled with spaces. Nothing is cut. A window of more than a million
// cells, larger than any real terminal, gets the box's rows with their left margins alone: the
// painter erases the rest of each row and the rows below.
std::string placeInWindow(std::string_view box, std::int64_t width, std::int64_t height);

}  // namespace searchbox
