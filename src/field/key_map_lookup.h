// The field's own look-up in its key bindings: the test by a name's length that rules most keys
// out at once, which the field's bindings hold back from clients. Never edits the field.
#pragma once

#include <cstddef>

#include "searchbox/field/key_bindings.h"

namespace searchbox::field {

struct KeyMapLookup {
    static bool mayHold(const KeyMap& keyMap, std::size_t nameLength) {
        return keyMap.mayHold(nameLength);
    }
};

}  // namespace searchbox::field
