// The width of one grapheme cluster, built up code point by code point as the cluster is read.
// Knows nothing of where clusters end.
#pragma once

#include "text/unicode_properties.h"

namespace searchbox::text {

class ClusterWidth {
  public:
    explicit ClusterWidth(const CodePointProperties& first)
        : width_(first.width()), rule_(ruleFor(first)) {}

    void add(char32_t codePoint, const CodePointProperties& props) {
        switch (rule_) {
            case Rule::Emoji:
                // The presentation selectors decide an emoji's width; the later one counts.
                if (codePoint == U'\uFE0E') width_ = 1;
                if (codePoint == U'\uFE0F') width_ = 2;
                break;
            case Rule::FirstOnly:
                break;  // flags and Hangul syllables spelt as jamo
            case Rule::Sum:
                width_ += props.width();
                break;
        }
    }

    int width() const { return width_; }

  private:
    enum class Rule : unsigned char { Emoji, FirstOnly, Sum };

    static Rule ruleFor(const CodePointProperties& first) {
        if (first.extendedPictographic()) return Rule::Emoji;
        if (first.graphemeBreak() == GraphemeBreak::RegionalIndicator ||
            first.graphemeBreak() == GraphemeBreak::L)
            return Rule::FirstOnly;
        return Rule::Sum;
    }

    int width_;
    Rule rule_;
};

}  // namespace searchbox::text
