/*
 * Finds where a grapheme cluster ends by seeding ClusterRules with its first code point and
 * offering each later one until joins refuses, in UTF-32 or UTF-8 text.
 */
#include "searchbox/text/graphemes.h"

#include "text/cluster_rules.h"
#include "text/text_unit.h"

namespace searchbox::text {

std::size_t nextClusterBoundary(std::u32string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    ClusterRules rules(codePointProperties(text[pos]));
    std::size_t i = pos + 1;
    while (i < text.size() && rules.joins(codePointProperties(text[i]))) ++i;
    return i;
}

std::size_t nextClusterBoundary(std::string_view utf8, std::size_t pos) {
    if (pos >= utf8.size()) return utf8.size();
    TextUnit unit = readTextUnit(utf8, pos);
    ClusterRules rules(codePointProperties(unit.codePoint));
    std::size_t i = pos + unit.length;
    while (i < utf8.size()) {
        unit = readTextUnit(utf8, i);
        if (!rules.joins(codePointProperties(unit.codePoint))) break;
        // Advances only after joins accepts, so i stays at the start of a refused unit: "e",
        // U+0301 (two bytes), "a" gives 3.
        i += unit.length;
    }
    return i;
}

}  // namespace searchbox::text
