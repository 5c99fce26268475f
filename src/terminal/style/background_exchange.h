// The background query's exchange with the terminal: the request, the readers of its two replies,
// the sorting of what is read into answers and typing, the background when no reply comes, and
// the exchange itself without the query's checks. The readers and the sorter are pure; only
// askTerminal touches the descriptor it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "searchbox/style/background_query.h"
#include "searchbox/style/palette.h"

namespace searchbox::style {

// OSC 11 ; ? ST, then the cursor position request CSI 6 n.
inline constexpr std::string_view kBackgroundRequest = "\x1b]11;?\x1b\\\x1b[6n";

// The longest colour reply taken: OSC 11;rgb:RRRR/GGGG/BBBB ST.
inline constexpr std::size_t kMaxColourReply = 25;

// The most bytes the query reads in all, answers and keys typed alike: a hostile reply of a
// hundred kilobytes is swallowed whole, and what a flood leaves waits for the keyboard reader.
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
    // Whether the bytes since the last one that reset the search may still be a reply.
    bool inReply() const { return state_ != State::outside; }

  private:
    enum class State { outside, escape, introducer, row, separator, column };
    State state_ = State::outside;
};

// Sorts the bytes read after the request, in the order they came, into the terminal's answers
// and the keys the user typed meanwhile. Keys typed before the terminal answers come first:
// every byte ahead of the colour reply is typing, save a position reply, which ends the answers
// (a terminal that does not know the colour request answers only the position). From the ESC ]
// that begins the colour reply on, everything up to and including the position reply belongs to
// the answers and is dropped, malformed or hostile as it may be, so that none of it is typed.
class AnswerSorter {
  public:
    // False once the position reply has ended the answers: feed nothing more.
    bool feed(char byte);
    // The fewest bytes that can still complete the answers: so many can be read at once without
    // reading past their end.
    std::size_t shortestRest() const { return position_.shortestRest(); }
    // The colour reply, when it came and was valid.
    std::optional<Rgb> colour() const { return colour_; }
    // The keys typed, in order, with the bytes of a position reply that was still unfinished
    // when the reading stopped: they were never an answer.
    std::string typed() const;

  private:
    enum class Phase { typing, colourReply, betweenReplies };
    // Bytes the position scanner has let go, in order.
    void pass(char byte);
    void passHeld();

    PositionReplyScanner position_;
    ColourReplyParser parser_;
    Phase phase_ = Phase::typing;
    std::string held_;         // a position reply so far, not yet known to be one
    bool escapeHeld_ = false;  // typing that ends in an ESC, which may begin the colour reply
    std::string typed_;
    std::optional<Rgb> colour_;
};

// The background without a reply: palette colour n from the last ";" field of COLORFGBG, or
// black when there is no ";", the field is not a decimal number, or n is past the palette.
Rgb fallbackBackground(const std::optional<std::string>& colorFgBg);

// What the terminal said, and what the user typed while it was asked.
struct TerminalAnswer {
    std::optional<Rgb> colour;
    std::string typed;
};

// Writes the requests on fd and reads the replies, with echo and canonical input off for the
// time of it. The attributes are set back however it ends: every signal that ends the process by
// default, found at its default action, sets them back before the process dies of it; a stop
// (SIGTSTP, SIGTTIN, SIGTTOU at their default action) sets them back before the process stops,
// and once it is continued in the foreground the wait goes on with echo and canonical input off
// again and both waits begun anew. Ignored and handled signals are left alone. The bytes read are
// sorted as AnswerSorter does, within waits.perByte for each byte, waits.whole from the request
// on and kMaxReplyBytes in all; none of the answers reaches the keyboard reader. `meanwhile`, if
// given, runs once the requests are written (only then), with the attributes still changed. No
// checks of its own; one query at a time in a process, which has no other thread yet.
TerminalAnswer askTerminal(int fd, ReplyWaits waits, const WhileAnswering& meanwhile = {});

}  // namespace searchbox::style
