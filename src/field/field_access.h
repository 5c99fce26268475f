// The field's own way into its state: its editing, drawing and update work on the fields of the
// state directly. Private to the field and its tests; a client goes through text_input.h.
#pragma once

#include "searchbox/field/field_state.h"

namespace searchbox::field {

struct FieldAccess {
    using State = TextInput::State;
    using Shared = TextInput::Shared;
    static State& of(TextInput& field) { return field.state_; }
    static const State& of(const TextInput& field) { return field.state_; }
};

using FieldState = FieldAccess::State;
using FieldShared = FieldAccess::Shared;

inline FieldState& state(TextInput& field) {
    return FieldAccess::of(field);
}

inline const FieldState& state(const TextInput& field) {
    return FieldAccess::of(field);
}

}  // namespace searchbox::field
