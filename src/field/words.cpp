#include "field/words.h"

#include "field/editing.h"
#include "text/unicode_properties.h"

namespace searchbox::field {
namespace {

bool spaceAt(const FieldState& field, int index) {
    return text::isWhiteSpace(field.value[static_cast<std::size_t>(index)]);
}

// A hidden value has no words to show: the word actions reach the start or the end, as the
// line actions do, so that where the cursor stops tells nothing of the spaces in it.
bool hidesWords(const FieldState& field) {
    return field.echoMode != EchoMode::Normal;
}

}  // namespace

// The cursor moves one character at a time so that the visible window is brought up to date
// after every step; the window it ends with can differ from one made for a direct jump.

void moveWordBackward(FieldState& field) {
    if (field.pos <= 0 || field.value.empty()) return;
    if (hidesWords(field)) return moveToStart(field);
    while (field.pos > 0 && spaceAt(field, field.pos - 1)) setCursor(field, field.pos - 1);
    while (field.pos > 0 && !spaceAt(field, field.pos - 1)) setCursor(field, field.pos - 1);
}

void moveWordForward(FieldState& field) {
    if (field.pos >= length(field) || field.value.empty()) return;
    if (hidesWords(field)) return moveToEnd(field);
    while (field.pos < length(field) && spaceAt(field, field.pos)) setCursor(field, field.pos + 1);
    while (field.pos < length(field) && !spaceAt(field, field.pos)) setCursor(field, field.pos + 1);
}

void deleteWordBackward(FieldState& field) {
    if (field.pos <= 0 || field.value.empty()) return;
    if (hidesWords(field)) return deleteBeforeCursor(field);
    const int old = field.pos;
    // The cursor itself is the scan position; position 0 is never examined, so a word that
    // reaches the start is deleted whatever its first character is.
    setCursor(field, old - 1);
    while (field.pos > 0 && spaceAt(field, field.pos)) setCursor(field, field.pos - 1);
    while (field.pos > 0 && !spaceAt(field, field.pos)) setCursor(field, field.pos - 1);
    if (field.pos > 0) setCursor(field, field.pos + 1);  // keep the whitespace it stopped on
    const int start = field.pos;
    field.value.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(old - start));
    field.err.reset();
    setCursor(field, start);
}

void deleteWordForward(FieldState& field) {
    if (field.pos >= length(field) || field.value.empty()) return;
    if (hidesWords(field)) return deleteAfterCursor(field);
    const int old = field.pos;
    // The character under the cursor goes whatever it is; the scan starts after it.
    setCursor(field, old + 1);
    while (field.pos < length(field) && spaceAt(field, field.pos)) setCursor(field, field.pos + 1);
    while (field.pos < length(field) && !spaceAt(field, field.pos)) setCursor(field, field.pos + 1);
    field.value.erase(static_cast<std::size_t>(old), static_cast<std::size_t>(field.pos - old));
    field.err.reset();
    setCursor(field, old);
}

}  // namespace searchbox::field
