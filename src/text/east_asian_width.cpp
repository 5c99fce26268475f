#include "searchbox/text/east_asian_width.h"

#include <array>
#include <string_view>

#include "text/ascii_case.h"

namespace searchbox::text {
namespace {

// A locale of the form language[_TERRITORY].charset, with a language of two or three lower-case
// letters and a territory of two capitals: the character set follows the first ".".
std::string_view characterSet(std::string_view locale) {
    std::size_t i = 0;
    while (i < locale.size() && i < 3 && isAsciiLower(locale[i])) ++i;
    if (i < 2) return locale;
    if (i < locale.size() && locale[i] == '_') {
        if (i + 2 >= locale.size() || !isAsciiUpper(locale[i + 1]) || !isAsciiUpper(locale[i + 2]))
            return locale;
        i += 3;
    }
    if (i + 1 >= locale.size() || locale[i] != '.') return locale;
    return locale.substr(i + 1);
}

// Character sets whose terminals draw ambiguous characters two cells wide.
constexpr std::array<std::string_view, 15> kEastAsianCharacterSets = {
    "utf-8",   "utf8",  "jis",   "eucjp", "euckr", "euccn", "sjis",   "cp932",
    "cp51932", "cp936", "cp949", "cp950", "big5",  "gbk",   "gb2312",
};

}  // namespace

bool eastAsianWidthSetting(const EastAsianEnvironment& environment) {
    if (environment.forced && !environment.forced->empty()) return *environment.forced == "1";

    std::string_view locale;
    for (const auto* value : {&environment.lcAll, &environment.lcCtype, &environment.lang}) {
        if (*value && !(*value)->empty()) {
            locale = **value;
            break;
        }
    }
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.") ||
        locale.starts_with("C-"))
        return false;

    std::string charset = asciiLowerCase(characterSet(locale));
    if (charset.ends_with("@cjk_narrow")) return false;
    if (const std::size_t at = charset.find('@'); at != std::string::npos) charset.resize(at);

    bool listed = false;
    for (std::string_view known : kEastAsianCharacterSets) listed = listed || charset == known;
    if (!listed) return false;
    // UTF-8 alone says nothing about the terminal's fonts; the language does.
    return !charset.starts_with("u") || locale.starts_with("ja") || locale.starts_with("ko") ||
           locale.starts_with("zh");
}

}  // namespace searchbox::text
