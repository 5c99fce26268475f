// The search field's character edits: set cursor, insert text and the deletions that are not
// word actions. Each works on the field's value and cursor and keeps the visible window up to date.
#pragma once

#include <string_view>

#include "searchbox/field/field_state.h"

namespace searchbox::field {

int length(const TextInput& field);

// Brings the visible window up to date for the current value and cursor.
void bringWindowUpToDate(TextInput& field);

// Clamps the position to 0 .. length and brings the visible window up to date at once.
void setCursor(TextInput& field, int position);

// Sanitises the characters (UTF-8) and inserts as many as the character limit leaves room for,
// as one unit at the cursor. With no room at all nothing changes, the error value included.
void insertText(TextInput& field, std::string_view utf8);

void deleteCharacterBackward(TextInput& field);
void deleteCharacterForward(TextInput& field);
void deleteAfterCursor(TextInput& field);   // everything from the cursor on
void deleteBeforeCursor(TextInput& field);  // everything before it; the window starts at 0

}  // namespace searchbox::field
