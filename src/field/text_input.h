// The search field: a single-line text input with a prompt, a placeholder, a character limit and
// a blinking cursor. A plain value; it reaches the terminal only through key events, commands
// and styled output, never through file descriptors or threads.
#pragma once

#include <string>
#include <utility>

#include "terminal/command.h"
#include "terminal/message.h"

namespace sb::field {

struct TextInput {
    std::string prompt = "> ";
    std::string placeholder;
    int width = 0;
    int charLimit = 0;
    bool focused = false;
};

TextInput makeTextInput();
void setPlaceholder(TextInput& field, std::string placeholder);
void setWidth(TextInput& field, int width);
void setCharLimit(TextInput& field, int limit);
terminal::Cmd focus(TextInput& field);

std::pair<TextInput, terminal::Cmd> update(TextInput field, const terminal::Msg& msg);
std::string view(const TextInput& field);

// Starts the cursor blinking: yields the blink start message at once.
terminal::Cmd blink();

}  // namespace sb::field
