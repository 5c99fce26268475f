#include "process_settings.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "searchbox/style/colour_from_environment.h"

namespace searchbox {
namespace {

// The program's own setting of the East Asian width: "1" on, anything else non-empty off.
constexpr const char* kEastAsianWidthVariable = "SEARCHBOX_EAST_ASIAN_WIDTH";

// The variable's value; nothing when it is unset (an empty value is a value). The environment is
// never written.
std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

text::EastAsianEnvironment eastAsianEnvironmentFromProcess() {
    return {environmentVariable(kEastAsianWidthVariable), environmentVariable("LC_ALL"),
            environmentVariable("LC_CTYPE"), environmentVariable("LANG")};
}

style::BackgroundEnvironment backgroundEnvironmentFromProcess() {
    return {environmentVariable("TERM"), environmentVariable("CI"),
            environmentVariable("COLORFGBG")};
}

// Function-local statics: a caller from another file's static initialiser still finds each one
// decided, and initialising one is thread-safe and happens once.

style::ColourLevel processColourLevel() {
    static const style::ColourLevel level = style::colourLevelFromEnvironment(STDOUT_FILENO);
    return level;
}

bool processEastAsianWidth() {
    static const bool setting = text::eastAsianWidthSetting(eastAsianEnvironmentFromProcess());
    return setting;
}

const clipboard::ClipboardChoice& processClipboard() {
    // Never destroyed: a thread still running while the process exits may go on reading it.
    static const clipboard::ClipboardChoice& choice = *new clipboard::ClipboardChoice(
        clipboard::chooseClipboard(environmentVariable("WAYLAND_DISPLAY").value_or(""),
                                   environmentVariable("PATH").value_or("")));
    return choice;
}

const style::BackgroundQueryResult& processBackgroundQuery(const style::WhileAnswering& meanwhile) {
    bool ran = false;
    static const style::BackgroundQueryResult result = [&] {
        ran = true;
        return style::queryBackground(STDOUT_FILENO, backgroundEnvironmentFromProcess(),
                                      style::ReplyWaits{}, meanwhile);
    }();
    if (!ran && meanwhile) meanwhile();
    return result;
}

bool processDarkBackground(const style::WhileAnswering& meanwhile) {
    return style::isDark(processBackgroundQuery(meanwhile).background);
}

Settings processSettings() {
    return {processColourLevel(), processEastAsianWidth(), processClipboard()};
}

}  // namespace searchbox
