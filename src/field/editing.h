// The search field's character edits: set cursor, the one-step motions, insert text and the
// deletions that are not word actions. Each works on the field's value and cursor and keeps the
// visible window up to date.
#pragma once

#include <string_view>

#include "field/field_access.h"

namespace searchbox::field {

int length(const FieldState& field);

// Brings the visible window up to date for the current value and cursor.
void bringWindowUpToDate(FieldState& field);

// Clamps the position to 0 .. length and brings the visible window up to date at once.
void setCursor(FieldState& field, int position);

void moveLeft(FieldState& field);
void moveRight(FieldState& field);
void moveToStart(FieldState& field);
void moveToEnd(FieldState& field);

// Sanitises the characters (UTF-8) and inserts as many as the character limit leaves room for,
// as one unit at the cursor. With no room at all nothing changes, the error value included.
void insertText(FieldState& field, std::string_view utf8);

void deleteCharacterBackward(FieldState& field);
void deleteCharacterForward(FieldState& field);
void deleteAfterCursor(FieldState& field);   // everything from the cursor on
void deleteBeforeCursor(FieldState& field);  // everything before it; the window starts at 0

}  // namespace searchbox::field
