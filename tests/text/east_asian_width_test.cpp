// The East Asian width setting as a function of the forced value and the locale variables.
#include "searchbox/text/east_asian_width.h"

#include <gtest/gtest.h>

namespace searchbox::text {
namespace {

struct SettingCase {
    const char* name;
    // The values stand in order of precedence: the forced value, LC_ALL, LC_CTYPE, LANG. An unset
    // variable is nullopt, kept apart from one set to the empty string.
    EastAsianEnvironment environment;
    bool on;
};

// Leaves the three stronger values unset, so the outcome depends on LANG alone.
EastAsianEnvironment locale(const char* lang) {
    return {std::nullopt, std::nullopt, std::nullopt, lang};
}

// With UTF-8 the language decides, so ja is on and en is off. With a listed East Asian character
// set the language does not matter, so fr_FR.eucJP is on. An empty variable passes the choice on
// to the next one, but "C" in LC_CTYPE ends the search and hides a Japanese LANG.
const SettingCase kCases[] = {
    {"Japanese UTF-8", locale("ja_JP.UTF-8"), true},
    {"Korean UTF-8", locale("ko_KR.UTF-8"), true},
    {"Chinese utf8 without territory", locale("zh.utf8"), true},
    {"English UTF-8", locale("en_US.UTF-8"), false},
    {"C", locale("C"), false},
    {"POSIX", locale("POSIX"), false},
    {"C.UTF-8", locale("C.UTF-8"), false},
    {"C-like", locale("C-anything"), false},
    {"empty locale", locale(""), false},
    {"nothing set", {}, false},
    {"Chinese GB2312", locale("zh_CN.gb2312"), true},
    {"EUC-KR spelt with a hyphen is not listed", locale("en_US.EUC-KR"), false},
    {"eucJP in any language", locale("fr_FR.eucJP"), true},
    {"bare character set name", locale("big5"), true},
    {"cjk_narrow modifier", locale("ja_JP.UTF-8@cjk_narrow"), false},
    {"other modifier dropped", locale("ja_JP.eucJP@euro"), true},
    {"three-letter language", locale("jpn_JP.sjis"), true},
    {"not the language form: whole locale is the character set", locale("JA_JP.UTF-8"), false},
    {"forced 1 beats a narrow locale", {"1", std::nullopt, std::nullopt, "en_US.UTF-8"}, true},
    {"forced 0 beats an East Asian locale",
     {"0", std::nullopt, std::nullopt, "ja_JP.UTF-8"},
     false},
    {"forced other value is off", {"yes", std::nullopt, std::nullopt, "ja_JP.UTF-8"}, false},
    {"empty forced value is ignored", {"", std::nullopt, std::nullopt, "ja_JP.UTF-8"}, true},
    {"LC_ALL beats LC_CTYPE", {std::nullopt, "en_US.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8"}, false},
    {"LC_ALL beats LC_CTYPE, on", {std::nullopt, "ja_JP.UTF-8", "C", "C"}, true},
    {"LC_CTYPE beats LANG", {std::nullopt, std::nullopt, "ko_KR.UTF-8", "en_US.UTF-8"}, true},
    {"LC_CTYPE beats LANG, off", {std::nullopt, std::nullopt, "C", "ja_JP.UTF-8"}, false},
    {"empty LC_ALL is skipped", {std::nullopt, "", std::nullopt, "ja_JP.UTF-8"}, true},
};

TEST(EastAsianWidthSetting, FromTheEnvironment) {
    // The row name is printed on a mismatch, and the loop goes on, so one run shows every failing
    // row.
    for (const SettingCase& c : kCases)
        EXPECT_EQ(eastAsianWidthSetting(c.environment), c.on) << c.name;
}

}  // namespace
}  // namespace searchbox::text
