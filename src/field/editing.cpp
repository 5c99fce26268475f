/*
 * Edits the field's value and cursor, both counted in UTF-32 characters. Motions and deletions end
 * in setCursor, which clamps the position and then recomputes the visible window; insertText moves
 * the cursor itself and updates the window directly. The value must change before setCursor runs,
 * because both the clamp and the window are worked out from the new text.
 */
#include "field/editing.h"

#include <algorithm>

#include "field/sanitise.h"

namespace searchbox::field {

int length(const FieldState& field) {
    return static_cast<int>(field.value.size());
}

void bringWindowUpToDate(FieldState& field) {
    field.window = updateVisibleWindow(field.window, field.value, field.pos, field.width,
                                       field.eastAsianWidth);
}

void setCursor(FieldState& field, int position) {
    field.pos = std::clamp(position, 0, length(field));
    bringWindowUpToDate(field);
}

void moveLeft(FieldState& field) {
    setCursor(field, field.pos - 1);
}

void moveRight(FieldState& field) {
    setCursor(field, field.pos + 1);
}

void moveToStart(FieldState& field) {
    setCursor(field, 0);
}

void moveToEnd(FieldState& field) {
    setCursor(field, length(field));
}

void insertText(FieldState& field, std::string_view utf8) {
    std::size_t room = std::u32string::npos;
    if (field.charLimit > 0) {
        // Returning on a full field also keeps the subtraction below from wrapping to a huge size:
        // limit 10 with 8 characters leaves room for 2.
        if (length(field) >= field.charLimit) return;
        room = static_cast<std::size_t>(field.charLimit - length(field));
    }
    // Only the first characters, as many as the free room, are kept; the rest is dropped.
    const std::u32string kept = sanitise(utf8, room);
    // Inserting past the end of a string throws, so a stale cursor is pulled into range first.
    field.pos = std::clamp(field.pos, 0, length(field));
    field.value.insert(static_cast<std::size_t>(field.pos), kept);
    field.pos += static_cast<int>(kept.size());
    field.err.reset();  // the field has no validation rule: every value passes
    bringWindowUpToDate(field);
}

void deleteCharacterBackward(FieldState& field) {
    // Cleared even when there is nothing to delete, unlike in deleteCharacterForward.
    field.err.reset();
    if (field.value.empty() || field.pos <= 0) return;
    field.value.erase(static_cast<std::size_t>(field.pos - 1), 1);
    setCursor(field, field.pos - 1);
}

void deleteCharacterForward(FieldState& field) {
    if (field.pos < 0 || field.pos >= length(field)) return;
    field.value.erase(static_cast<std::size_t>(field.pos), 1);
    field.err.reset();
    // The position stays the same, but the shorter value needs a new window.
    setCursor(field, field.pos);
}

void deleteAfterCursor(FieldState& field) {
    // The clamp means resize can only shorten the value, never pad it with null characters.
    field.value.resize(static_cast<std::size_t>(std::clamp(field.pos, 0, length(field))));
    field.err.reset();
    setCursor(field, length(field));
}

void deleteBeforeCursor(FieldState& field) {
    field.value.erase(0, static_cast<std::size_t>(std::clamp(field.pos, 0, length(field))));
    field.err.reset();
    field.window.first = 0;  // end stays, clamped to the new length when the window updates
    setCursor(field, 0);
}

}  // namespace searchbox::field
