#include "field/text_input.h"

namespace sb::field {

TextInput makeTextInput() { return {}; }
void setPlaceholder(TextInput& field, std::string placeholder) { field.placeholder = std::move(placeholder); }
void setWidth(TextInput& field, int width) { field.width = width; }
void setCharLimit(TextInput& field, int limit) { field.charLimit = limit; }
terminal::Cmd focus(TextInput& field) {
    field.focused = true;
    return {};
}

std::pair<TextInput, terminal::Cmd> update(TextInput field, const terminal::Msg&) {
    return {std::move(field), {}};
}

std::string view(const TextInput& field) {
    std::string line = field.prompt + field.placeholder;
    const int fill = field.width - static_cast<int>(field.placeholder.size()) + 1;
    if (fill > 0) line.append(static_cast<std::size_t>(fill), ' ');
    return line;
}

terminal::Cmd blink() { return {}; }

}  // namespace sb::field
