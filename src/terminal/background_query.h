// The background query: asks the terminal for its background colour once, before main, and
// keeps whether it is dark. The reply parser is pure; queryBackground does the terminal I/O on
// the descriptor it is given and reads no environment of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/palette.h"

namespace sb::terminal {

// The variables the query reads; an absent value is an unset variable.
struct BackgroundEnvironment {
    std::optional<std::string> term;       // TERM
    std::optional<std::string> ci;         // CI
    std::optional<std::string> colorFgBg;  // COLORFGBG
};
BackgroundEnvironment backgroundEnvironmentFromProcess();

// The terminal may take this long for each byte of its reply.
inline constexpr std::chrono::milliseconds kReplyByteWait{5000};

// OSC 11 ; ? ST, then the cursor position request CSI 6 n.
inline constexpr std::string_view kBackgroundRequest = "\x1b]11;?\x1b\\\x1b[6n";

// The longest colour reply taken: OSC 11;rgb:RRRR/GGGG/BBBB ST.
inline constexpr std::size_t kMaxColourReply = 25;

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

// Asks the terminal on fd, which stands for standard output: only when fd passes the terminal
// test, TERM begins with none of screen, tmux and dumb, and the terminal's foreground process
// group is the process's own. byteWait bounds the wait before each reply byte.
BackgroundQueryResult queryBackground(int fd, const BackgroundEnvironment& env,
                                      std::chrono::milliseconds byteWait);

// Writes the requests on fd and reads the replies, with echo and canonical input off for the
// time of it; the attributes are set back however it ends. No checks of its own.
std::optional<Rgb> askTerminal(int fd, std::chrono::milliseconds byteWait);

// The flag from the query on standard output, worked out once; the styling facility reads it
// during static initialisation so that the query runs before main.
bool darkBackground();

}  // namespace sb::terminal
