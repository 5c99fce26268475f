// The background query: asks the terminal for its background colour (the program asks once,
// before main, while the terminal is as the shell left it) and tells whether it is dark. The query
// does its terminal I/O on the descriptor it is given and reads no environment of its own: the
// caller hands in the variables. It never leaves the terminal's attributes changed, not even when
// a signal ends the process during the wait, and never reads past the position reply.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "searchbox/style/palette.h"

namespace searchbox::terminal {

// The variables the query reads; an absent value is an unset variable.
struct BackgroundEnvironment {
    std::optional<std::string> term;       // TERM
    std::optional<std::string> ci;         // CI
    std::optional<std::string> colorFgBg;  // COLORFGBG
};

// The terminal may take this long for each byte of its reply.
inline constexpr std::chrono::milliseconds kReplyByteWait{5000};

// The background is dark when its HSL lightness is below one half.
bool isDark(Rgb colour);

// Without a reply, the background is palette colour n from the last ";" field of COLORFGBG, or
// black when there is no ";", the field is no palette number, or fd is not a terminal.
struct BackgroundQueryResult {
    bool asked = false;        // the checks allowed the query and it was made
    std::optional<Rgb> reply;  // the terminal's answer, if it gave a valid one
    Rgb background;            // the reply, else the background from COLORFGBG
};

// Work that the caller has to do anyway, done while the terminal answers instead of after it.
using WhileAnswering = std::function<void()>;

// Asks the terminal on fd, which stands for standard output: only when fd passes the terminal
// test, TERM begins with none of screen, tmux and dumb, and the terminal's foreground process
// group is the process's own. byteWait bounds the wait before each reply byte. `meanwhile` runs
// once in any case: between the request and the reading of the replies when the terminal is
// asked, before the query returns when it is not.
BackgroundQueryResult queryBackground(int fd, const BackgroundEnvironment& env,
                                      std::chrono::milliseconds byteWait,
                                      const WhileAnswering& meanwhile = {});

}  // namespace searchbox::terminal
