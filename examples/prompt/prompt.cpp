// A prompt for shell scripts: `answer=$(prompt "Name?")` asks for a line of text in a field
// on the terminal and prints it to standard output on Enter (status 0); Esc or Ctrl+C prints
// nothing (status 1). The field is drawn inline below the cursor on the terminal even though
// standard output is a pipe. `prompt QUESTION DEFAULT` starts with DEFAULT in the field, ready
// to be accepted or edited; `prompt --password QUESTION` shows each character as "*".
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <searchbox/core/window_size.h>
#include <searchbox/field/text_input.h>
#include <searchbox/input/key_event.h>
#include <searchbox/runtime/runner.h>
#include <searchbox/style/colour_from_environment.h>
#include <searchbox/style/colour_level.h>
#include <searchbox/text/cell_width.h>

namespace sb = searchbox;

struct Prompt {
    sb::field::TextInput input;
    sb::style::ColourLevel colourLevel = sb::style::ColourLevel::None;
    bool accepted = false;

    sb::core::Cmd Init() const { return sb::field::blink(); }

    std::pair<Prompt, sb::core::Cmd> Update(const sb::core::Msg& msg) const {
        Prompt next = *this;
        if (const auto* key = sb::core::msgAs<sb::input::KeyEvent>(msg)) {
            next.accepted = sb::input::keyNameIs(*key, "enter");
            if (next.accepted || sb::input::keyNameIs(*key, "esc") ||
                sb::input::keyNameIs(*key, "ctrl+c"))
                return {std::move(next), sb::core::quit()};
        } else if (const auto* size = sb::core::msgAs<sb::core::WindowSizeMsg>(msg)) {
            // The value scrolls inside what the question leaves of the row (one cell for the
            // cursor at the end).
            const auto left = size->width - sb::text::textCellWidth(sb::field::prompt(input)) - 1;
            sb::field::setWidth(next.input, left > 1 ? left : 1);
        }
        sb::core::Cmd command = sb::field::updateInPlace(next.input, msg);
        return {std::move(next), std::move(command)};
    }

    std::string View() const { return sb::field::view(input, colourLevel); }
};

namespace {

struct Arguments {
    bool password = false;
    std::string question;
    std::optional<std::string> value;  // the default
};

std::optional<Arguments> parseArguments(const std::vector<std::string_view>& words) {
    Arguments arguments;
    std::vector<std::string_view> rest;
    bool optionsEnded = false;
    for (std::string_view word : words) {
        if (!optionsEnded && word == "--password") {
            arguments.password = true;
        } else if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && word.size() > 1 && word[0] == '-') {
            return std::nullopt;
        } else {
            rest.push_back(word);
        }
    }
    if (rest.size() > 2) return std::nullopt;
    if (!rest.empty()) arguments.question = rest[0];
    if (rest.size() == 2) arguments.value = std::string(rest[1]);
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = parseArguments(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!arguments) {
        std::cerr << "usage: prompt [--password] [QUESTION [DEFAULT]]\n";
        return 2;
    }
    Prompt start;
    start.input = sb::field::makeTextInput();
    if (!arguments->question.empty()) sb::field::setPrompt(start.input, arguments->question + " ");
    if (arguments->password) sb::field::setEchoMode(start.input, sb::field::EchoMode::Password);
    // The default is the value, cursor at its end: Enter takes it, typing goes on after it.
    if (arguments->value) sb::field::setValue(start.input, *arguments->value);
    (void)sb::field::focus(start.input);  // Init's blink command starts the cursor
    // The field is drawn on the controlling terminal, a terminal whatever standard output is.
    start.colourLevel = sb::style::colourLevelFor(sb::style::colourEnvironmentFromProcess(), true);

    // One row below the cursor: the shell's lines above stay, and the row is cleared at the end
    // so that what the script prints next takes its place.
    sb::runtime::RunOptions options;
    options.drawOnTerminal = true;
    options.inlineRows = 1;
    auto result = sb::runtime::run(std::move(start), std::move(options));
    if (result.error) {
        std::cerr << "prompt: " << result.error->text << "\n";
        return 2;
    }
    if (!result.model.accepted) return 1;
    std::cout << sb::field::value(result.model.input) << "\n" << std::flush;
    return std::cout ? 0 : 2;
}
