// The probes: the variables each decision reads taken from the environment by name, each setting
// the decision over the real environment and standard output, one value from racing threads, and
// the model main builds from them.
#include "process_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "searchbox/core/is_terminal.h"
#include "searchbox/style/colour_from_environment.h"

namespace searchbox {
namespace {

using Values = std::vector<std::optional<std::string>>;

// Each struct's fields in their declared order.
Values colourValues() {
    const style::ColourEnvironment e = style::colourEnvironmentFromProcess();
    return {e.noColor, e.cliColor,    e.cliColorForce,    e.colorTerm,
            e.term,    e.termProgram, e.googleCloudShell, e.ci};
}
Values eastAsianValues() {
    const text::EastAsianEnvironment e = eastAsianEnvironmentFromProcess();
    return {e.forced, e.lcAll, e.lcCtype, e.lang};
}
Values backgroundValues() {
    const style::BackgroundEnvironment e = backgroundEnvironmentFromProcess();
    return {e.term, e.ci, e.colorFgBg};
}

// Whether `read` gives `expected` in a child whose environment holds exactly `variables`
// ("NAME=value"); the test's own environment is left as it is.
bool readsInChild(const std::vector<std::string>& variables, Values (*read)(),
                  const Values& expected) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::clearenv();
        for (const std::string& variable : variables) {
            const std::size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        ::_exit(read() == expected ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProcessSettings, EachVariableIsReadIntoItsOwnField) {
    struct Case {
        const char* what;
        std::vector<std::string> variables;
        Values (*read)();
        Values expected;
    };
    const Case cases[] = {
        {"colour level",
         {"NO_COLOR=1", "CLICOLOR=2", "CLICOLOR_FORCE=3", "COLORTERM=4", "TERM=5", "TERM_PROGRAM=6",
          "GOOGLE_CLOUD_SHELL=7", "CI=8"},
         colourValues,
         {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {"colour level, unset and empty",
         {"TERM="},
         colourValues,
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", std::nullopt, std::nullopt,
          std::nullopt}},
        {"East Asian width",
         {"SEARCHBOX_EAST_ASIAN_WIDTH=1", "LC_ALL=2", "LC_CTYPE=3", "LANG=4"},
         eastAsianValues,
         {"1", "2", "3", "4"}},
        {"East Asian width, unset and empty",
         {"LC_CTYPE="},
         eastAsianValues,
         {std::nullopt, std::nullopt, "", std::nullopt}},
        {"background", {"TERM=1", "CI=2", "COLORFGBG=3"}, backgroundValues, {"1", "2", "3"}},
        {"background, unset and empty",
         {"COLORFGBG="},
         backgroundValues,
         {std::nullopt, std::nullopt, ""}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(readsInChild(c.variables, c.read, c.expected)) << c.what;
}

std::string variableOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

TEST(ProcessSettings, EachSettingIsItsDecisionOverTheRealEnvironment) {
    EXPECT_EQ(processColourLevel(), style::colourLevelFor(style::colourEnvironmentFromProcess(),
                                                          core::isTerminal(STDOUT_FILENO)));
    EXPECT_EQ(processEastAsianWidth(),
              text::eastAsianWidthSetting(eastAsianEnvironmentFromProcess()));
    EXPECT_EQ(processClipboard(), clipboard::chooseClipboard(variableOrEmpty("WAYLAND_DISPLAY"),
                                                             variableOrEmpty("PATH")));
    EXPECT_EQ(processSettings(),
              (Settings{processColourLevel(), processEastAsianWidth(), processClipboard()}));
}

// The threads start before any other call, so that they race to work the settings out.
TEST(ProcessSettings, SameValueFromEveryThread) {
    std::vector<Settings> seen(8);
    std::vector<std::thread> threads;
    for (Settings& settings : seen)
        threads.emplace_back([&settings] { settings = processSettings(); });
    for (std::thread& thread : threads) thread.join();
    for (const Settings& settings : seen) EXPECT_EQ(settings, seen.front());
}

// What main hands to the screen styles the field at the process's colour level and gives the
// field the process's East Asian width setting.
TEST(ProcessSettings, TheModelMainBuildsCarriesThem) {
    const model start = initialModel(processSettings());
    EXPECT_EQ(start.colourLevel, processColourLevel());
    EXPECT_EQ(field::eastAsianWidth(start.textInput), processEastAsianWidth());
}

}  // namespace
}  // namespace searchbox
