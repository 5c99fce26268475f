// Helpers for the search field's tests: key events by their key names, the search screen's field
// and feeding messages to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "field/editing.h"
#include "field/field_access.h"
#include "searchbox/field/text_input.h"
#include "searchbox/input/key_event.h"
#include "searchbox/text/utf8.h"

namespace searchbox::field::testing {

// The key event whose key name is `name`: a named kind (with "alt+" in front for the alt flag),
// otherwise typed text.
inline input::KeyEvent key(const std::string& name) {
    using input::KeyKind;
    const bool alt = name.size() > 4 && name.starts_with("alt+");
    const std::string rest = alt ? name.substr(4) : name;
    input::KeyEvent event{KeyKind::Text, rest, alt, false};
    for (const auto& [kind, kindName] : input::kKeyKinds) {
        if (!kindName.empty() && kindName == rest) {
            event = {kind, kind == KeyKind::Space ? " " : "", alt, false};
            break;
        }
    }
    EXPECT_EQ(input::keyName(event), name);
    return event;
}

inline input::KeyEvent pasted(const std::string& text) {
    return {input::KeyKind::Text, text, false, true};
}

// The field as the search screen sets it up: placeholder "Search", width 30, limit 30, focused.
inline TextInput searchField() {
    TextInput field = makeTextInput();
    setPlaceholder(field, "Search");
    setWidth(field, 30);
    setCharLimit(field, 30);
    (void)focus(field);
    return field;
}

// The search field holding `value` (UTF-8) with the cursor at `pos`.
inline TextInput searchField(const std::string& text, int pos) {
    TextInput field = searchField();
    setValue(field, text);
    setPosition(field, pos);
    return field;
}

inline TextInput feed(TextInput field, const core::Msg& msg) {
    return update(std::move(field), msg).first;
}

inline TextInput press(TextInput field, const std::vector<std::string>& names) {
    for (const std::string& name : names) field = feed(std::move(field), core::Msg(key(name)));
    return field;
}

inline std::string valueOf(const TextInput& field) {
    return value(field);
}

}  // namespace searchbox::field::testing
