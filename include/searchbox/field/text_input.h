// The search field: a single-line text input with a prompt, a placeholder, a character limit, a
// visible window and a blinking cursor. A plain value; it reaches the outside only through the
// commands it returns and the line it draws, never through file descriptors or threads.
#pragma once

#include <string>
#include <utility>

#include "searchbox/core/command.h"
#include "searchbox/core/message.h"
#include "searchbox/field/field_state.h"
#include "searchbox/style/colour_level.h"

namespace searchbox::field {

TextInput makeTextInput();
void setPlaceholder(TextInput& field, std::string placeholder);
void setWidth(TextInput& field, int width);
void setCharLimit(TextInput& field, int limit);

// The field takes messages from now on; the cursor is focused and shown. The command is the
// cursor's first blink timer.
terminal::Cmd focus(TextInput& field);

// The field's reaction to one message.
std::pair<TextInput, terminal::Cmd> update(TextInput field, const terminal::Msg& msg);
// The same, made on the field itself: a caller that holds its own copy moves nothing.
terminal::Cmd updateInPlace(TextInput& field, const terminal::Msg& msg);

// The field's one line: the prompt, then the placeholder or the visible part of the value with
// the cursor cell, then fill spaces. No line break.
std::string view(const TextInput& field, terminal::ColourLevel level);

// Starts the cursor blinking: yields the blink start message at once.
terminal::Cmd blink();

}  // namespace searchbox::field
