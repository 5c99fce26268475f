// The search field's word actions: moving and deleting by words, where a word is a run of
// characters without the White_Space property. Every cursor step goes through set cursor. In the
// password and none echo modes they reach the start or the end instead, as the line actions do.
#pragma once

#include "field/field_access.h"

namespace searchbox::field {

void moveWordBackward(FieldState& field);
void moveWordForward(FieldState& field);
void deleteWordBackward(FieldState& field);
void deleteWordForward(FieldState& field);

}  // namespace searchbox::field
