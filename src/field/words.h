// The search field's word actions: moving and deleting by words, where a word is a run of
// characters without the White_Space property. Every cursor step goes through set cursor.
#pragma once

#include "searchbox/field/field_state.h"

namespace searchbox::field {

void moveWordBackward(TextInput& field);
void moveWordForward(TextInput& field);
void deleteWordBackward(TextInput& field);
void deleteWordForward(TextInput& field);

}  // namespace searchbox::field
