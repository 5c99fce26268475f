#include "text/graphemes.h"

#include "text/text_unit.h"

namespace sb::text {
namespace {

using GB = GraphemeBreak;

bool isControlLike(GB gb) {
    return gb == GB::Control || gb == GB::CR || gb == GB::LF;
}

}  // namespace

bool ClusterRules::joins(const CodePointProperties& next) {
    const GB prev = previous_;
    const GB cur = next.graphemeBreak();
    bool join = false;
    if (prev == GB::CR && cur == GB::LF) {
        join = true;  // GB3
    } else if (isControlLike(prev) || isControlLike(cur)) {
        join = false;  // GB4, GB5
    } else if (prev == GB::L) {
        join = cur == GB::L || cur == GB::V || cur == GB::LV || cur == GB::LVT ||
               cur == GB::Extend || cur == GB::ZWJ || cur == GB::SpacingMark;  // GB6, GB9, GB9a
    } else if ((prev == GB::LV || prev == GB::V) && (cur == GB::V || cur == GB::T)) {
        join = true;  // GB7
    } else if ((prev == GB::LVT || prev == GB::T) && cur == GB::T) {
        join = true;  // GB8
    } else if (cur == GB::Extend || cur == GB::ZWJ || cur == GB::SpacingMark) {
        join = true;  // GB9, GB9a
    } else if (prev == GB::Prepend) {
        join = true;  // GB9b
    } else if (emoji_ == Emoji::PictographicZwj && next.extendedPictographic()) {
        join = true;  // GB11
    } else if (prev == GB::RegionalIndicator && cur == GB::RegionalIndicator) {
        join = oddRegionalIndicators_;  // GB12, GB13
    }
    if (join) take(next);
    return join;
}

void ClusterRules::take(const CodePointProperties& props) {
    const GB gb = props.graphemeBreak();
    if (props.extendedPictographic()) {
        emoji_ = Emoji::Pictographic;
    } else if (emoji_ == Emoji::Pictographic && gb == GB::Extend) {
        // still ExtPict Extend*
    } else if (emoji_ == Emoji::Pictographic && gb == GB::ZWJ) {
        emoji_ = Emoji::PictographicZwj;
    } else {
        emoji_ = Emoji::None;
    }
    if (gb == GB::RegionalIndicator) {
        oddRegionalIndicators_ =
            previous_ == GB::RegionalIndicator ? !oddRegionalIndicators_ : true;
    } else {
        oddRegionalIndicators_ = false;
    }
    previous_ = gb;
}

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
        i += unit.length;
    }
    return i;
}

}  // namespace sb::text
