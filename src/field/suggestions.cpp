#include "field/suggestions.h"

#include <algorithm>
#include <string>

#include "field/editing.h"

namespace searchbox::field {

// Case is compared exactly, code point by code point: completing keeps what was typed and adds
// the rest, which only lines up when the typed part is the suggestion's own beginning. An empty
// value matches nothing, so the placeholder stays until something is typed.
bool suggestionMatches(const FieldState& field, const std::u32string& suggestion) {
    return field.showSuggestions && !field.value.empty() &&
           std::u32string_view(suggestion).starts_with(field.value);
}

namespace {

bool matches(const FieldState& field, const std::u32string& suggestion) {
    return suggestionMatches(field, suggestion);
}

int count(const FieldState& field) {
    return static_cast<int>(field.shared->suggestions.size());
}

const std::u32string& at(const FieldState& field, int index) {
    return field.shared->suggestions[static_cast<std::size_t>(index)];
}

bool matchesAt(const FieldState& field, int index) {
    return index >= 0 && index < count(field) && matches(field, at(field, index));
}

// The index of the current choice, or -1: the kept one if it still matches, else the first match.
int currentIndex(const FieldState& field) {
    if (!field.showSuggestions || field.value.empty()) return -1;
    if (matchesAt(field, field.suggestion)) return field.suggestion;
    for (int i = 0; i < count(field); ++i)
        if (matches(field, at(field, i))) return i;
    return -1;
}

// The nearest match from the current one in the direction `step` (1 or -1), wrapping round; the
// current one itself when it is the only match.
void selectFrom(FieldState& field, int step) {
    const int current = currentIndex(field);
    if (current < 0) return;
    const int n = count(field);
    for (int i = 1; i <= n; ++i) {
        const int candidate = ((current + step * i) % n + n) % n;
        if (matches(field, at(field, candidate))) {
            field.suggestion = candidate;
            return;
        }
    }
}

}  // namespace

const std::u32string* chosenSuggestion(const FieldState& field) {
    const int index = currentIndex(field);
    return index < 0 ? nullptr : &at(field, index);
}

std::u32string_view suggestionRest(const FieldState& field) {
    const std::u32string* suggestion = chosenSuggestion(field);
    if (!suggestion) return {};
    std::u32string_view rest = std::u32string_view(*suggestion).substr(field.value.size());
    if (field.charLimit > 0) {
        const auto room = static_cast<std::size_t>(std::max(field.charLimit - length(field), 0));
        rest = rest.substr(0, room);
    }
    return rest;
}

void keepSuggestionChoice(FieldState& field) {
    field.suggestion = currentIndex(field);
}

void selectNextSuggestion(FieldState& field) {
    selectFrom(field, 1);
}

void selectPreviousSuggestion(FieldState& field) {
    selectFrom(field, -1);
}

void acceptSuggestion(FieldState& field) {
    const std::u32string_view rest = suggestionRest(field);
    if (rest.empty()) return;
    field.value += rest;
    field.err.reset();  // an edit of the value, which every value passes
    setCursor(field, length(field));
}

}  // namespace searchbox::field
