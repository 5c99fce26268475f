// The search field's state: its settings, its value and cursor position, the visible window and
// the blinking cursor, kept out of reach. A client reads and changes it only through the
// functions of text_input.h, which keep its rules: the cursor within the value, the value within
// the character limit and free of control characters, the visible window up to date.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "searchbox/core/command.h"
#include "searchbox/core/error.h"
#include "searchbox/field/cursor.h"
#include "searchbox/field/key_bindings.h"
#include "searchbox/field/visible_window.h"

namespace searchbox::field {

// Makes the command that reads the clipboard for a field that takes at most `most` characters
// (0 or less: no limit). The field starts no process itself: its owner hands this in.
using PasteCommand = std::function<core::Cmd(int most)>;

// How the value is shown. Normal draws it as it is; password draws every cell of it as the echo
// character; none draws nothing of it, not even its length. The two hiding modes also make the
// word motions and deletions reach to the start or the end, so no word boundary shows through.
enum class EchoMode {
    Normal,
    Password,
    None,
};

// A plain value: copied, stored and compared by the model that holds it. Made with its defaults
// (as makeTextInput makes it); everything else goes through text_input.h.
class TextInput {
  private:
    friend struct FieldAccess;  // the field's own code, beside its sources

    // The settings that no message changes: the prompt, the placeholder, the bindings, the paste
    // command and the suggestions. Copies of the field share one block, so that copying the
    // field, which every Update does, copies a pointer; a setter puts a changed copy in its place.
    struct Shared {
        std::string prompt = "> ";
        std::string placeholder;
        KeyMap keyMap = defaultKeyMap();
        PasteCommand paste;                       // empty: the paste binding does nothing
        std::vector<std::u32string> suggestions;  // sanitised as a value is
    };

    // The one block of defaults every new field starts from.
    static std::shared_ptr<const Shared> defaultShared();

    struct State {
        // Settings.
        std::shared_ptr<const Shared> shared = defaultShared();  // never null
        int width = 0;      // cells for the visible part of the value; 0 draws it whole, unfilled
        int charLimit = 0;  // most characters the value may hold; 0 or less is no limit
        // The East Asian width setting: ambiguous-width characters take two cells in the visible
        // window's scans. Handed in by the owner, which knows the terminal; the field never looks.
        bool eastAsianWidth = false;
        EchoMode echoMode = EchoMode::Normal;
        char32_t echoCharacter = U'*';  // never a control or bidirectional character
        bool showSuggestions = false;

        // State.
        std::u32string value;  // code points; never holds a control character
        int pos = 0;           // cursor position, 0 to the length of the value
        VisibleWindow window;
        bool focused = false;
        std::optional<core::Error> err;  // the last failure of a paste; nothing shows it
        Cursor cursor;
        // Paste commands handed out whose text or failure has not come back yet.
        int pastesAsked = 0;
        // The chosen suggestion: the index in the list of one that matches the value, or -1 when
        // none matches or suggestions are not shown.
        int suggestion = -1;
    };
    State state_;
};

}  // namespace searchbox::field
