// The field's suggestions: which ones match the value, the one chosen among them, moving the
// choice and completing the value with it. Works on the field's state alone; draws nothing.
#pragma once

#include <string_view>

#include "field/field_access.h"

namespace searchbox::field {

// Whether a suggestion matches the value: the value is not empty and the suggestion begins with
// it. Suggestions that are not shown match nothing.
bool suggestionMatches(const FieldState& field, const std::u32string& suggestion);

// The chosen suggestion that matches the value, or nullptr: none while suggestions are not
// shown, the value is empty or nothing in the list begins with the value.
const std::u32string* chosenSuggestion(const FieldState& field);

// What completing would add after the value: the chosen suggestion's rest, cut to the room the
// character limit leaves. Empty when there is nothing to complete.
std::u32string_view suggestionRest(const FieldState& field);

// Makes the choice match the value again after the value, the list or the setting changed: a
// choice that still matches stays, otherwise the first match is chosen (or none).
void keepSuggestionChoice(FieldState& field);

// The next and previous matching suggestion in the list's order, wrapping round at either end.
void selectNextSuggestion(FieldState& field);
void selectPreviousSuggestion(FieldState& field);

// Completes the value with the chosen suggestion and puts the cursor at its end. Nothing happens
// when there is nothing to complete.
void acceptSuggestion(FieldState& field);

}  // namespace searchbox::field
