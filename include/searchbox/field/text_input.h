// The search field: a single-line text input with a prompt, a placeholder, a character limit, a
// visible window and a blinking cursor. A plain value; it reaches the outside only through the
// commands it returns and the line it draws, never through file descriptors or threads. Its
// state is read and changed through these functions alone, each keeping the field's rules, so no
// sequence of them and of messages can leave the cursor outside the value, the value over its
// limit or holding a control character, or the visible window out of date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "searchbox/core/command.h"
#include "searchbox/core/error.h"
#include "searchbox/core/message.h"
#include "searchbox/field/cursor.h"
#include "searchbox/field/field_state.h"
#include "searchbox/field/key_bindings.h"
#include "searchbox/field/visible_window.h"
#include "searchbox/style/colour_level.h"

namespace searchbox::field {

TextInput makeTextInput();

// Settings. Each takes effect at once: the value is cut and the window brought up to date.
void setPrompt(TextInput& field, std::string text);
std::string_view prompt(const TextInput& field);
void setPlaceholder(TextInput& field, std::string text);
std::string_view placeholder(const TextInput& field);
// Cells for the visible part of the value; 0 or less draws the value whole, with no fill. Takes a
// window-size event's width as it comes; values beyond int are clamped.
void setWidth(TextInput& field, std::int64_t cells);
int width(const TextInput& field);
// The most characters the value may hold; 0 or less is no limit. A lower limit cuts the value's
// tail and clamps the cursor.
void setCharLimit(TextInput& field, std::int64_t most);
int charLimit(const TextInput& field);
// Ambiguous-width characters take two cells in the visible window's scans.
void setEastAsianWidth(TextInput& field, bool wide);
bool eastAsianWidth(const TextInput& field);
// What the paste binding runs; empty (the default) makes it do nothing.
void setPasteCommand(TextInput& field, PasteCommand paste);
void setKeyMap(TextInput& field, KeyMap keys);
const KeyMap& keyMap(const TextInput& field);
// How the value is shown: normal (the default), password or none (see EchoMode).
void setEchoMode(TextInput& field, EchoMode mode);
EchoMode echoMode(const TextInput& field);
// The password mode's mask, "*" by default: the first character the text keeps once sanitised as
// a value is. A text that keeps none (empty, or controls only) leaves the mask as it was.
void setEchoCharacter(TextInput& field, std::string_view utf8);
std::string echoCharacter(const TextInput& field);

// Suggestions, off by default. While shown, a suggestion matches when it begins with the value,
// case and all (an empty value matches none); the chosen match's rest is drawn after the value in
// the placeholder's colour, the accept binding (Tab) completes the value with it, and the next and
// previous bindings (Down or Ctrl+N, Up or Ctrl+P) choose another match, wrapping round the list.
// Typing keeps the choice while it still matches, otherwise the first match is chosen. The list is
// sanitised as a value is; completing cuts it at the character limit.
void setShowSuggestions(TextInput& field, bool shown);
bool showSuggestions(const TextInput& field);
void setSuggestions(TextInput& field, const std::vector<std::string>& list);
std::vector<std::string> suggestions(const TextInput& field);
// The suggestions that match the value, in the list's order; none while suggestions are off.
std::vector<std::string> matchedSuggestions(const TextInput& field);
// The chosen match, whole, or nothing when no suggestion matches or suggestions are off.
std::optional<std::string> currentSuggestion(const TextInput& field);

// Blink restarts the cycle (the command is its timer), static shows the cursor, hidden hides it.
core::Cmd setCursorMode(TextInput& field, CursorMode mode);

// The value, as UTF-8 in and out. Setting it sanitises it as a paste is (line breaks and tabs to
// spaces, other controls and bytes that are not UTF-8 dropped), cuts it at the limit and puts the
// cursor at its end.
void setValue(TextInput& field, std::string_view utf8);
std::string value(const TextInput& field);
// The value's length in characters (code points), which positions count.
int length(const TextInput& field);
// The cursor position, clamped to 0 .. length.
void setPosition(TextInput& field, std::int64_t position);
int position(const TextInput& field);
VisibleWindow visibleWindow(const TextInput& field);
// The last failure of a paste, until the next edit empties it; nothing shows it.
const std::optional<core::Error>& error(const TextInput& field);
const Cursor& cursor(const TextInput& field);
bool focused(const TextInput& field);

// The field takes messages from now on; the cursor is focused and shown. The command is the
// cursor's first blink timer: a model that focuses its field while it is made drops it and
// returns blink() from Init instead.
core::Cmd focus(TextInput& field);

// The field's reaction to one message.
std::pair<TextInput, core::Cmd> update(TextInput field, const core::Msg& msg);
// The same, made on the field itself: a caller that holds its own copy moves nothing.
core::Cmd updateInPlace(TextInput& field, const core::Msg& msg);

// The field's one line: the prompt, then the placeholder or the visible part of the value with
// the cursor cell (and the chosen suggestion's rest), then fill spaces. No line break.
std::string view(const TextInput& field, style::ColourLevel level);
// The same line appended to `line`, whose memory a caller that draws often can keep.
void view(std::string& line, const TextInput& field, style::ColourLevel level);

// Starts the cursor blinking: yields the blink start message at once.
core::Cmd blink();

}  // namespace searchbox::field
