// The colour level read from the process environment: each case in a child whose environment
// holds exactly its variables, asked for a pseudo-terminal and for a pipe.
#include "searchbox/style/colour_from_environment.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace searchbox::style {
namespace {

using L = ColourLevel;

// The level `fd` gets in a child whose environment holds exactly `variables` ("NAME=value"), or
// -1 when the child did not end normally. The test's own environment is left as it is.
int levelInChild(const std::vector<std::string>& variables, int fd) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::clearenv();
        for (const std::string& variable : variables) {
            const std::size_t equals = variable.find('=');
            ::setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        ::_exit(static_cast<int>(colourLevelFromEnvironment(fd)));
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ColourLevelFromEnvironment, TheRulesOverTheProcessVariablesAndTheDescriptor) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);

    struct Case {
        const char* name;
        std::vector<std::string> variables;
        L onTerminal;
        L onPipe;
    };
    const Case cases[] = {
        {"nothing set", {}, L::None, L::None},
        {"TERM with 256color", {"TERM=xterm-256color"}, L::Ansi256, L::None},
        {"COLORTERM truecolor", {"TERM=xterm", "COLORTERM=truecolor"}, L::TrueColour, L::None},
        {"screen without tmux", {"TERM=screen", "COLORTERM=truecolor"}, L::Ansi256, L::None},
        {"screen under tmux",
         {"TERM=screen", "COLORTERM=truecolor", "TERM_PROGRAM=tmux"},
         L::TrueColour,
         L::None},
        {"Cloud Shell", {"GOOGLE_CLOUD_SHELL=true"}, L::TrueColour, L::None},
        {"NO_COLOR beats everything", {"TERM=xterm-kitty", "NO_COLOR=1"}, L::None, L::None},
        {"CLICOLOR 0", {"TERM=xterm", "CLICOLOR=0"}, L::None, L::None},
        {"CLICOLOR_FORCE raises a pipe", {"CLICOLOR_FORCE=1"}, L::Ansi16, L::Ansi16},
        {"CI makes a terminal none", {"TERM=xterm-256color", "CI=1"}, L::None, L::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(levelInChild(c.variables, slave), static_cast<int>(c.onTerminal)) << c.name;
        EXPECT_EQ(levelInChild(c.variables, pipeFds[1]), static_cast<int>(c.onPipe)) << c.name;
    }
    for (int fd : {master, slave, pipeFds[0], pipeFds[1]}) close(fd);
}

}  // namespace
}  // namespace searchbox::style
