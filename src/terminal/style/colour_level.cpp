/*
 * Decides how much colour to use from a snapshot of environment variables and whether the output
 * is a terminal. colourLevelFor() first lets the variables that switch colour off end the matter,
 * then asks terminalsOwnLevel() what the terminal can draw, and last raises None to Ansi16 when
 * colour is forced. The result depends on the arguments alone.
 */
#include "searchbox/style/colour_level.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "terminal/style/under_ci.h"
#include "text/ascii_case.h"

namespace searchbox::style {
namespace {

bool nonEmpty(const std::optional<std::string>& value) {
    return value && !value->empty();
}

bool is(const std::optional<std::string>& value, std::string_view text) {
    return value && *value == text;
}

// Terminals known by their TERM name to draw true colour.
constexpr std::array<std::string_view, 6> kTrueColourTerms{
    "alacritty", "contour", "rio", "wezterm", "xterm-ghostty", "xterm-kitty"};

ColourLevel terminalsOwnLevel(const ColourEnvironment& env, bool isTerminal) {
    if (!isTerminal) return ColourLevel::None;
    if (is(env.googleCloudShell, "true")) return ColourLevel::TrueColour;

    const std::string term = env.term.value_or("");
    const std::string colorTerm = text::asciiLowerCase(env.colorTerm.value_or(""));
    if (colorTerm == "24bit" || colorTerm == "truecolor") {
        // screen passes true colour on only when tmux runs it.
        if (term.starts_with("screen") && !is(env.termProgram, "tmux")) {
            return ColourLevel::Ansi256;
        }
        return ColourLevel::TrueColour;
    }
    if (colorTerm == "yes" || colorTerm == "true") return ColourLevel::Ansi256;

    if (std::find(kTrueColourTerms.begin(), kTrueColourTerms.end(), term) !=
        kTrueColourTerms.end()) {
        return ColourLevel::TrueColour;
    }
    if (term == "linux" || term == "xterm") return ColourLevel::Ansi16;
    // Must come before the search for "color", which "xterm-256color" also matches and which would
    // give only Ansi16.
    if (term.find("256color") != std::string::npos) return ColourLevel::Ansi256;
    if (term.find("color") != std::string::npos || term.find("ansi") != std::string::npos) {
        return ColourLevel::Ansi16;
    }
    return ColourLevel::None;
}

}  // namespace

bool underCi(const std::optional<std::string>& ci) {
    return nonEmpty(ci);
}

ColourLevel colourLevelFor(const ColourEnvironment& env, bool outputIsTerminal) {
    if (nonEmpty(env.noColor)) return ColourLevel::None;
    // Unset, empty and "0" all mean not forced; with CLICOLOR=0 and CLICOLOR_FORCE=1 the next
    // check therefore lets colour through.
    const bool forceOff = !nonEmpty(env.cliColorForce) || is(env.cliColorForce, "0");
    if (is(env.cliColor, "0") && forceOff) return ColourLevel::None;

    // Under CI the output counts as no terminal, so the level is None whatever TERM says, and only
    // forcing lifts it to Ansi16.
    const ColourLevel level = terminalsOwnLevel(env, outputIsTerminal && !underCi(env.ci));
    if (level == ColourLevel::None && !forceOff) return ColourLevel::Ansi16;
    return level;
}

}  // namespace searchbox::style
