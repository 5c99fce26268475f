// The background query: asks the terminal for its background colour (the program asks once,
// before main, while the terminal is as the shell left it) and tells whether it is dark. The query
// does its terminal I/O on the descriptor it is given and reads no environment of its own: the
// caller hands in the variables. It never leaves the terminal's attributes changed, not even when
// a signal ends or stops the process during the wait, never reads past the position reply, and
// gives back what the user typed while it waited instead of dropping it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "searchbox/style/palette.h"

namespace searchbox::style {

// The variables the query reads; an absent value is an unset variable.
struct BackgroundEnvironment {
    std::optional<std::string> term;       // TERM
    std::optional<std::string> ci;         // CI
    std::optional<std::string> colorFgBg;  // COLORFGBG
};

// The terminal may take this long for each byte of its reply,
inline constexpr std::chrono::milliseconds kReplyByteWait{5000};
// and this long for the whole of it, from the request on, however slowly the bytes trickle in.
inline constexpr std::chrono::milliseconds kReplyWait{5000};

// How long the query waits for the terminal. Time spent stopped (Ctrl+Z) does not count: once the
// process is continued in the foreground, both waits begin anew.
struct ReplyWaits {
    std::chrono::milliseconds perByte = kReplyByteWait;
    std::chrono::milliseconds whole = kReplyWait;
};

// The background is dark when its HSL lightness is below one half.
bool isDark(Rgb colour);

// Without a reply, the background is palette colour n from the last ";" field of COLORFGBG, or
// black when there is no ";", the field is no palette number, or fd is not a terminal.
struct BackgroundQueryResult {
    bool asked = false;        // the checks allowed the query and it was made
    std::optional<Rgb> reply;  // the terminal's answer, if it gave a valid one
    Rgb background;            // the reply, else the background from COLORFGBG
    // The bytes read while the terminal was asked that were no part of its answers: keys typed
    // ahead, in the order they came, for the keyboard reader to decode before it reads anything.
    std::string typedAhead;
};

// Work that the caller has to do anyway, done while the terminal answers instead of after it.
using WhileAnswering = std::function<void()>;

// Asks the terminal on fd, which stands for standard output: only when fd passes the terminal
// test, TERM begins with none of screen, tmux and dumb, and the terminal's foreground process
// group is the process's own. `waits` bounds the wait before each reply byte and the whole wait.
// `meanwhile` runs once in any case: between the request and the reading of the replies when the
// terminal is asked, before the query returns when it is not. Call it while the process has one
// thread: it changes signal dispositions and the signal mask for the time of the wait.
BackgroundQueryResult queryBackground(int fd, const BackgroundEnvironment& env, ReplyWaits waits,
                                      const WhileAnswering& meanwhile = {});

}  // namespace searchbox::style
