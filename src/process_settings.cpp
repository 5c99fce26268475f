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

terminal::BackgroundEnvironment backgroundEnvironmentFromProcess() {
    return {environmentVariable("TERM"), environmentVariable("CI"),
            environmentVariable("COLORFGBG")};
}

// Function-local statics: a caller from another file's static initialiser still finds each one
// decided, and initialising one is thread-safe and happens once.

terminal::ColourLevel processColourLevel() {
    static const terminal::ColourLevel level = terminal::colourLevelFromEnvironment(STDOUT_FILENO);
    return level;
}

bool processEastAsianWidth() {
    static const bool setting = text::eastAsianWidthSetting(eastAsianEnvironmentFromProcess());
    return setting;
}

const field::ClipboardChoice& processClipboard() {
    // Never destroyed: a thread still running while the process exits may go on reading it.
    static const field::ClipboardChoice& choice = *new field::ClipboardChoice(
        field::chooseClipboard(environmentVariable("WAYLAND_DISPLAY").value_or(""),
                               environmentVariable("PATH").value_or("")));
    return choice;
}

const terminal::BackgroundQueryResult& processBackgroundQuery(
    const terminal::WhileAnswering& meanwhile) {
    bool ran = false;
    static const terminal::BackgroundQueryResult result = [&] {
        ran = true;
        return terminal::queryBackground(STDOUT_FILENO, backgroundEnvironmentFromProcess(),
                                         terminal::ReplyWaits{}, meanwhile);
    }();
    if (!ran && meanwhile) meanwhile();
    return result;
}

bool processDarkBackground(const terminal::WhileAnswering& meanwhile) {
    return terminal::isDark(processBackgroundQuery(meanwhile).background);
}

Settings processSettings() {
    return {processColourLevel(), processEastAsianWidth(), processClipboard()};
}

}  // namespace searchbox
