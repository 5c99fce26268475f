/*
 * Checks the rules that turn environment variables and a terminal flag into a colour level, and
 * separately the checks for a terminal and for CI. The rules are tested as a pure table: each row
 * builds a ColourEnvironment value in memory, passes it to colourLevelFor with a plain bool and
 * compares the level, so neither the process environment nor a real descriptor takes part. Real
 * descriptors appear only in the second test, which opens a pseudo-terminal and a pipe for
 * isTerminal.
 */
#include "searchbox/style/colour_level.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <fcntl.h>

#include "searchbox/core/is_terminal.h"
#include "terminal/style/under_ci.h"

namespace searchbox::style {

using namespace searchbox::core;
namespace {

using L = ColourLevel;
using std::nullopt;

// One row of the table: the inputs of a single colourLevelFor call and the level it must give.
struct Case {
    const char* name;
    ColourEnvironment env;
    // Given directly rather than found from a descriptor, so a row can combine any environment
    // with either answer.
    bool terminal;
    ColourLevel expected;
};

// Sets TERM alone; the other variables keep the state of a default ColourEnvironment, which the
// rows use as "unset".
ColourEnvironment term(const char* name) {
    ColourEnvironment env;
    env.term = name;
    return env;
}

// Takes the environment by value and changes that copy, so one base such as xterm256 can serve
// many rows without one row's change reaching the next. The change must take its argument by
// reference, as the lambdas do with auto&, or its edits would be lost.
template <class Change>
ColourEnvironment with(ColourEnvironment env, Change change) {
    change(env);
    return env;
}

// The base TERM is picked so that the variable under test must decide the result. "dumb" alone
// gives None, so TrueColour in the "cloud shell" row can come only from googleCloudShell; "xterm"
// alone gives Ansi16, so "rxvt" in COLORTERM ending at Ansi16 shows that the choice fell through
// to TERM.
TEST(ColourLevelFor, EnvironmentsToLevels) {
    const ColourEnvironment xterm256 = term("xterm-256color");
    const Case cases[] = {
        // NO_COLOR wins over everything, but only when non-empty.
        {"NO_COLOR", with(xterm256, [](auto& e) { e.noColor = "1"; }), true, L::None},
        {"NO_COLOR with force",
         with(xterm256,
              [](auto& e) {
                  e.noColor = "x";
                  e.cliColorForce = "1";
              }),
         true, L::None},
        {"NO_COLOR empty", with(xterm256, [](auto& e) { e.noColor = ""; }), true, L::Ansi256},
        // CLICOLOR=0 turns colour off unless CLICOLOR_FORCE is set to something other than 0.
        {"CLICOLOR=0", with(xterm256, [](auto& e) { e.cliColor = "0"; }), true, L::None},
        {"CLICOLOR=0 force empty",
         with(xterm256,
              [](auto& e) {
                  e.cliColor = "0";
                  // An empty force counts as no force, so CLICOLOR=0 still holds.
                  e.cliColorForce = "";
              }),
         true, L::None},
        {"CLICOLOR=0 force 0",
         with(xterm256,
              [](auto& e) {
                  e.cliColor = "0";
                  e.cliColorForce = "0";
              }),
         true, L::None},
        {"CLICOLOR=0 force 1",
         with(xterm256,
              [](auto& e) {
                  e.cliColor = "0";
                  // On a terminal the force only cancels CLICOLOR=0; the level then comes from
                  // TERM, hence Ansi256 and not the Ansi16 that a forced pipe gets.
                  e.cliColorForce = "1";
              }),
         true, L::Ansi256},
        {"CLICOLOR=00", with(xterm256, [](auto& e) { e.cliColor = "00"; }), true, L::Ansi256},
        {"CLICOLOR=1", with(xterm256, [](auto& e) { e.cliColor = "1"; }), true, L::Ansi256},
        // Not a terminal: none, raised to 16 colours by CLICOLOR_FORCE.
        {"pipe", xterm256, false, L::None},
        {"pipe force 1", with(xterm256, [](auto& e) { e.cliColorForce = "1"; }), false, L::Ansi16},
        {"pipe force 0", with(xterm256, [](auto& e) { e.cliColorForce = "0"; }), false, L::None},
        {"pipe force truecolor", with(term("xterm-kitty"), [](auto& e) { e.cliColorForce = "1"; }),
         false, L::Ansi16},
        // CI makes a terminal count as none.
        {"CI on a terminal", with(xterm256, [](auto& e) { e.ci = "true"; }), true, L::None},
        {"CI empty", with(xterm256, [](auto& e) { e.ci = ""; }), true, L::Ansi256},
        {"CI with force",
         with(xterm256,
              [](auto& e) {
                  e.ci = "1";
                  // With CI set the terminal counts as none, so the force gives the pipe's Ansi16
                  // although TERM names 256 colours.
                  e.cliColorForce = "yes";
              }),
         true, L::Ansi16},
        // Google Cloud Shell.
        {"cloud shell", with(term("dumb"), [](auto& e) { e.googleCloudShell = "true"; }), true,
         L::TrueColour},
        {"cloud shell TRUE", with(term("dumb"), [](auto& e) { e.googleCloudShell = "TRUE"; }), true,
         L::None},
        // COLORTERM, in any case; screen without tmux holds true colour back to 256.
        {"truecolor", with(term("xterm"), [](auto& e) { e.colorTerm = "truecolor"; }), true,
         L::TrueColour},
        {"24BIT", with(term("xterm"), [](auto& e) { e.colorTerm = "24BIT"; }), true, L::TrueColour},
        {"truecolor no TERM", with(ColourEnvironment{}, [](auto& e) { e.colorTerm = "truecolor"; }),
         true, L::TrueColour},
        {"truecolor screen", with(term("screen"), [](auto& e) { e.colorTerm = "truecolor"; }), true,
         L::Ansi256},
        {"truecolor screen.xterm",
         with(term("screen.xterm-256color"), [](auto& e) { e.colorTerm = "truecolor"; }), true,
         L::Ansi256},
        {"truecolor screen tmux",
         with(term("screen"),
              [](auto& e) {
                  e.colorTerm = "truecolor";
                  e.termProgram = "tmux";
              }),
         true, L::TrueColour},
        {"truecolor screen Tmux",
         with(term("screen"),
              [](auto& e) {
                  e.colorTerm = "truecolor";
                  // The name is compared with its case: "Tmux" is not tmux, so the limit for
                  // screen stays at Ansi256.
                  e.termProgram = "Tmux";
              }),
         true, L::Ansi256},
        {"truecolor tmux-256color",
         with(term("tmux-256color"), [](auto& e) { e.colorTerm = "truecolor"; }), true,
         L::TrueColour},
        {"COLORTERM yes", with(term("dumb"), [](auto& e) { e.colorTerm = "yes"; }), true,
         L::Ansi256},
        {"COLORTERM True", with(term("dumb"), [](auto& e) { e.colorTerm = "True"; }), true,
         L::Ansi256},
        {"COLORTERM other goes on", with(term("xterm"), [](auto& e) { e.colorTerm = "rxvt"; }),
         true, L::Ansi16},
        // TERM by name.
        {"alacritty", term("alacritty"), true, L::TrueColour},
        {"contour", term("contour"), true, L::TrueColour},
        {"rio", term("rio"), true, L::TrueColour},
        {"wezterm", term("wezterm"), true, L::TrueColour},
        {"ghostty", term("xterm-ghostty"), true, L::TrueColour},
        {"kitty", term("xterm-kitty"), true, L::TrueColour},
        {"linux", term("linux"), true, L::Ansi16},
        {"xterm", term("xterm"), true, L::Ansi16},
        {"Xterm", term("Xterm"), true, L::None},
        // TERM by what it contains.
        {"xterm-256color", xterm256, true, L::Ansi256},
        {"screen-256color", term("screen-256color"), true, L::Ansi256},
        {"xterm-color", term("xterm-color"), true, L::Ansi16},
        {"ansi", term("ansi"), true, L::Ansi16},
        {"vt100", term("vt100"), true, L::None},
        {"dumb", term("dumb"), true, L::None},
        {"TERM unset", ColourEnvironment{}, true, L::None},
        {"TERM empty", term(""), true, L::None},
        {"TERM unset force", with(ColourEnvironment{}, [](auto& e) { e.cliColorForce = "1"; }),
         true, L::Ansi16},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row by its
    // name.
    for (const auto& c : cases) {
        EXPECT_EQ(colourLevelFor(c.env, c.terminal), c.expected) << c.name;
    }
}

TEST(TerminalTest, PseudoTerminalPassesAndPipeAndCiFail) {
    int master = -1, slave = -1;
    // ASSERT ends the test here on failure, since the checks below need open descriptors.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);

    EXPECT_TRUE(isTerminal(slave));
    EXPECT_FALSE(isTerminal(pipeFds[0]));
    // A number that is no open descriptor must give a plain false.
    EXPECT_FALSE(isTerminal(-1));
    // CI set to anything but the empty text fails the test on a terminal too.
    EXPECT_FALSE(underCi(nullopt));
    // Empty text is a different value from nullopt but gives the same answer, in line with the "CI
    // empty" row above.
    EXPECT_FALSE(underCi(std::string()));
    EXPECT_TRUE(underCi(std::string("1")));

    // Reached even when an expectation above fails, because EXPECT does not leave the test.
    for (int fd : {master, slave, pipeFds[0], pipeFds[1]}) close(fd);
}

}  // namespace
}  // namespace searchbox::style
