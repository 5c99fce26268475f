// Walking LF-separated text line by line: the one split at LF for frames, box contents and
// styled text. Copies nothing and allocates nothing.
#pragma once

#include <string_view>

namespace searchbox::text {

// Calls each(line) for every line of the text, the LFs left out, and each(line, last) where the
// callable takes a flag saying whether it is the last line. An empty text is one empty line; a
// text ending in LF ends with an empty line.
template <class Each>
void forEachLine(std::string_view text, Each each) {
    for (;;) {
        const std::size_t lf = text.find('\n');
        const bool last = lf == std::string_view::npos;
        if constexpr (requires { each(text, last); }) {
            each(text.substr(0, lf), last);
        } else {
            each(text.substr(0, lf));
        }
        if (last) return;
        text.remove_prefix(lf + 1);
    }
}

}  // namespace searchbox::text
