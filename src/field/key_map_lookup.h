// The field's own look-up in its key bindings: the test by a name's length and ends that rules
// most keys out at once, which the field's bindings hold back from clients. Never edits the field.
#pragma once

#include "searchbox/field/key_bindings.h"

namespace searchbox::field {

struct KeyMapLookup {
    static bool mayHold(const KeyMap& keyMap, const input::KeyEvent& key) {
        return keyMap.mayHold(key);
    }
};

}  // namespace searchbox::field
