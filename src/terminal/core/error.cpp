#include "searchbox/core/error.h"

#include <cctype>
#include <cstring>

namespace searchbox::core {

Error wrapError(std::string_view words, const Error& inner) {
    std::string text(words);
    text += ": ";
    text += inner.text;
    return {std::move(text)};
}

std::string systemReason(int errnum) {
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    const char* reason = strerror_r(errnum, buffer, sizeof buffer);
    std::string text(reason ? reason : "unknown error");
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

Error systemError(int errnum) {
    return {systemReason(errnum)};
}

}  // namespace searchbox::core
