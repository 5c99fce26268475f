// A prompt for shell scripts: `answer=$(prompt "Name?")` asks for a line of text in a field
// on the terminal and prints it to standard output on Enter (status 0); Esc or Ctrl+C prints
// nothing (status 1). The field is drawn on the terminal even though standard output is a pipe.
#include <iostream>
#include <string>
#include <utility>

#include <searchbox/core/window_size.h>
#include <searchbox/field/text_input.h>
#include <searchbox/input/key_event.h>
#include <searchbox/runtime/runner.h>
#include <searchbox/style/colour_from_environment.h>
#include <searchbox/style/colour_level.h>
#include <searchbox/text/cell_width.h>

namespace sb = searchbox;
namespace term = searchbox::terminal;

struct Prompt {
    sb::field::TextInput input;
    term::ColourLevel colourLevel = term::ColourLevel::None;
    bool accepted = false;

    term::Cmd Init() const { return sb::field::blink(); }

    std::pair<Prompt, term::Cmd> Update(const term::Msg& msg) const {
        Prompt next = *this;
        if (const auto* key = term::msgAs<term::KeyEvent>(msg)) {
            next.accepted = term::keyNameIs(*key, "enter");
            if (next.accepted || term::keyNameIs(*key, "esc") || term::keyNameIs(*key, "ctrl+c"))
                return {std::move(next), term::quit()};
        } else if (const auto* size = term::msgAs<term::WindowSizeMsg>(msg)) {
            // The value scrolls inside what the question leaves of the row (one cell for the
            // cursor at the end).
            const auto left = size->width - sb::text::textCellWidth(sb::field::prompt(input)) - 1;
            sb::field::setWidth(next.input, left > 1 ? left : 1);
        }
        term::Cmd command = sb::field::updateInPlace(next.input, msg);
        return {std::move(next), std::move(command)};
    }

    std::string View() const { return sb::field::view(input, colourLevel); }
};

int main(int argc, char** argv) {
    Prompt start;
    start.input = sb::field::makeTextInput();
    if (argc > 1) sb::field::setPrompt(start.input, std::string(argv[1]) + " ");
    (void)sb::field::focus(start.input);  // Init's blink command starts the cursor
    // The field is drawn on the controlling terminal, a terminal whatever standard output is.
    start.colourLevel = term::colourLevelFor(term::colourEnvironmentFromProcess(), true);

    // The runner paints from the top of the window: on the alternate screen the shell's rows
    // are left as they were.
    auto result = term::run(std::move(start), {.altScreen = true, .drawOnTerminal = true});
    if (result.error) {
        std::cerr << "prompt: " << result.error->text << "\n";
        return 2;
    }
    if (!result.model.accepted) return 1;
    std::cout << sb::field::value(result.model.input) << "\n" << std::flush;
    return std::cout ? 0 : 2;
}
