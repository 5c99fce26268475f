// The background query: asks the terminal for its background colour (the program asks once,
// before main, while the terminal is as the shell left it) and tells whether it is dark. The
// reply parser and the position reply scanner are pure; queryBackground does the terminal I/O on
// the descriptor it is given and reads no environment of its own. It never leaves the terminal's
// attributes changed, not even when a signal ends the process during the wait, and never reads past
// the position reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// OSC 11 ; ? ST, then the cursor position request CSI 6 n.
inline constexpr std::string_view kBackgroundRequest = "\x1b]11;?\x1b\\\x1b[6n";

// The longest colour reply taken: OSC 11;rgb:RRRR/GGGG/BBBB ST.
inline constexpr std::size_t kMaxColourReply = 25;

// The most bytes the query reads in all, replies and whatever comes between them: a hostile
// reply of a hundred kilobytes is swallowed whole, and a terminal that never stops sending cannot
// hold the start for ever.
inline constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;

// Reads the first reply, OSC 11 ; rgb:R/G/B ended by BEL or ST, one byte at a time.
class ColourReplyParser {
  public:
    enum class Verdict {
        more,           // feed the next byte
        colour,         // a valid colour reply; colour() holds it
        positionFirst,  // a cursor position reply came first: the colour request is unknown
        malformed,      // not a colour reply, or longer than kMaxColourReply
    };

    Verdict feed(char byte);
    Rgb colour() const { return colour_; }

  private:
    std::string reply_;
    Rgb colour_;
};

// Finds the end of the cursor position reply, CSI row ; column R, in the bytes that follow the
// request: feed() is true at the "R" that completes one. Anything else resets the search, and an
// ESC that breaks off a sequence starts the next one.
class PositionReplyScanner {
  public:
    bool feed(char byte);
    // The fewest bytes that can still complete a reply: so many can be read at once without
    // reading past its end.
    std::size_t shortestRest() const;

  private:
    enum class State { outside, escape, introducer, row, separator, column };
    State state_ = State::outside;
};

// The background without a reply: palette colour n from the last ";" field of COLORFGBG, or
// black when there is no ";", the field is not a decimal number, or n is past the palette.
Rgb fallbackBackground(const std::optional<std::string>& colorFgBg);

// The background is dark when its HSL lightness is below one half.
bool isDark(Rgb colour);

struct BackgroundQueryResult {
    bool asked = false;        // the checks allowed the query and it was made
    std::optional<Rgb> reply;  // the terminal's answer, if it gave a valid one
    Rgb background;            // the reply, else the fallback (black when not a terminal)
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

// Writes the requests on fd and reads the replies, with echo and canonical input off for the
// time of it. The attributes are set back however it ends: a signal among SIGINT, SIGTERM, SIGHUP
// and SIGQUIT that finds its default action in place sets them back before the process dies of
// it; ignored and handled signals are left alone. After the first reply, valid or not, everything
// up to and including the position reply is read and dropped, within byteWait per byte and
// kMaxReplyBytes in all, so that none of it reaches the keyboard reader. `meanwhile`, if given,
// runs once the requests are written (only then), with the attributes still changed. No checks of
// its own; one query at a time in a process.
std::optional<Rgb> askTerminal(int fd, std::chrono::milliseconds byteWait,
                               const WhileAnswering& meanwhile = {});

}  // namespace searchbox::terminal
