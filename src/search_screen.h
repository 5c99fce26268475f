// The search screen: the program's one screen model. It holds the search field and the window
// size, picks out the two quit keys and draws the whole window as one frame. A plain value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "field/text_input.h"
#include "terminal/core/command.h"
#include "terminal/core/message.h"
#include "terminal/style/colour_level.h"

namespace sb {

struct model {
    field::TextInput textInput;
    std::int64_t width = 0;  // 0 is the loading state
    std::int64_t height = 0;
    // How the field is styled; fixed by initialModel, so that View reads nothing but the model.
    terminal::ColourLevel colourLevel = terminal::ColourLevel::None;

    terminal::Cmd Init() const;
    std::pair<model, terminal::Cmd> Update(const terminal::Msg& msg) const;
    std::string View() const;
};

// The starting model, at the process's colour level.
model initialModel();

// The content inside the thick border with one space of padding left and right.
std::string drawBox(std::string_view content);

// The box placed at the top of a window of the given size, centred with the odd space to the
// right, and every other cell filled with spaces. Nothing is cut.
std::string placeInWindow(std::string_view box, std::int64_t width, std::int64_t height);

}  // namespace sb
