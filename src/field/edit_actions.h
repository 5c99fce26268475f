// The field's editing actions as one table: each row is an action, the key names that trigger it
// by default and the edit it makes. The default key map and the field update both read it; there
// is no other list of actions to keep in step.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "field/field_access.h"
#include "searchbox/core/command.h"
#include "searchbox/field/key_bindings.h"
#include "searchbox/input/key_event.h"

namespace searchbox::field {

// An edit made on the field. A command it returns is the field's whole answer to the key: the
// field is returned at once with it, as the paste binding asks.
using Edit = core::Cmd (*)(FieldState& field);

struct EditRow {
    EditAction action;
    std::vector<std::string> keys;  // the default key names, in the order they are tried
    Edit edit;
};

// The rows in the order the default bindings are tried, each action once.
std::span<const EditRow> editRows();

// The action a key triggers on this field: the first binding's that holds its name, except that
// the accept binding lets the key go on to the bindings after it when there is no suggestion to
// complete, so a key a caller also binds elsewhere keeps that binding's edit. Points into the
// field's bindings; null when no binding takes the key.
const EditAction* actionFor(const FieldState& field, const input::KeyEvent& key);

// Makes the edit of one action; an action that has no row makes none.
core::Cmd perform(FieldState& field, EditAction action);

}  // namespace searchbox::field
