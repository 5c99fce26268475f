// The background query's exchange with the terminal: the request, the readers of its two replies,
// the background when no reply comes, and the exchange itself without the query's checks. The
// readers are pure; only askTerminal touches the descriptor it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "searchbox/style/background_query.h"
#include "searchbox/style/palette.h"

namespace searchbox::terminal {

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
