#include "searchbox/style/background_query.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "searchbox/core/is_terminal.h"
#include "terminal/core/write_all.h"
#include "terminal/style/background_exchange.h"
#include "terminal/style/hex_digit.h"
#include "terminal/style/under_ci.h"

namespace searchbox::terminal {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

// One component, 1 to 4 hexadecimal digits: its first two digits, a single digit counting twice
// (as X11 colour names scale it: "f" is 0xff).
std::optional<std::uint8_t> component(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) return std::nullopt;
    for (char c : digits) {
        if (hexDigit(c) < 0) return std::nullopt;
    }
    const int high = hexDigit(digits[0]);
    const int low = digits.size() == 1 ? high : hexDigit(digits[1]);
    return static_cast<std::uint8_t>(high * 16 + low);
}

// The body between OSC and the terminator: "11;rgb:R/G/B".
std::optional<Rgb> parseColourBody(std::string_view body) {
    constexpr std::string_view kPrefix = "11;rgb:";
    if (!body.starts_with(kPrefix)) return std::nullopt;
    body.remove_prefix(kPrefix.size());
    std::array<std::uint8_t, 3> parts{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t slash = body.find('/');
        const bool last = i == 2;
        if (last != (slash == std::string_view::npos)) return std::nullopt;
        const auto value = component(body.substr(0, slash));
        if (!value) return std::nullopt;
        parts[i] = *value;
        body.remove_prefix(last ? body.size() : slash + 1);
    }
    return Rgb{parts[0], parts[1], parts[2]};
}

// Waits at most `wait` for fd to become readable, resuming after signals with the time left,
// then reads what has come, up to `most` bytes. A wait that runs out, a failed read and end of
// input give nothing.
std::size_t readSome(int fd, std::chrono::milliseconds wait, char* into, std::size_t most) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 0;
        break;
    }
    for (;;) {
        const ssize_t n = read(fd, into, most);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

// The signals that end the process by default while ISIG is on or from outside; while the query
// has the attributes changed, each one found at its default action sets them back first.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handler sets back. Written before the handlers are installed and only read
// while they are.
struct KeptAttributes {
    int fd = -1;
    termios attributes{};
};
KeptAttributes keptForSignals;

// Only async-signal-safe calls: set the attributes back, put the default action back and raise
// the signal again. It is blocked while the handler runs, so it ends the process on the return,
// and the parent sees the usual status.
void restoreAndDie(int signo) {
    tcsetattr(keptForSignals.fd, TCSANOW, &keptForSignals.attributes);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signo, &fallback, nullptr);
    raise(signo);
}

bool atDefaultAction(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

// Echo and canonical input off on fd for the lifetime of the object; the kept attributes come back
// at its end, or from the handler when an ending signal comes first. The previous dispositions
// are put back after the attributes, so that no signal finds the quiet attributes unguarded.
class QuietTerminal {
  public:
    QuietTerminal(int fd, const termios& kept) : fd_(fd), kept_(kept) {
        keptForSignals = {fd, kept};
        struct sigaction guard = {};
        guard.sa_handler = restoreAndDie;
        sigemptyset(&guard.sa_mask);
        for (int signo : kEndingSignals) sigaddset(&guard.sa_mask, signo);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            // A signal ignored or handled on entry stays so: it does not end the process here.
            installed_[i] = sigaction(kEndingSignals[i], nullptr, &previous_[i]) == 0 &&
                            atDefaultAction(previous_[i]) &&
                            sigaction(kEndingSignals[i], &guard, nullptr) == 0;
        }
        termios quiet = kept;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
        // A refused change may still have been partly made; the destructor sets it back.
        quiet_ = tcsetattr(fd, TCSANOW, &quiet) == 0;
    }
    ~QuietTerminal() {
        tcsetattr(fd_, TCSANOW, &kept_);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
            if (installed_[i]) sigaction(kEndingSignals[i], &previous_[i], nullptr);
        }
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    bool quiet() const { return quiet_; }

  private:
    int fd_;
    termios kept_;
    bool quiet_ = false;
    std::array<struct sigaction, kEndingSignals.size()> previous_{};
    std::array<bool, kEndingSignals.size()> installed_{};
};

}  // namespace

ColourReplyParser::Verdict ColourReplyParser::feed(char byte) {
    reply_.push_back(byte);
    if (reply_.size() > kMaxColourReply) return Verdict::malformed;
    if (reply_.size() == 1) return byte == kEsc ? Verdict::more : Verdict::malformed;
    if (reply_.size() == 2) {
        if (byte == '[') return Verdict::positionFirst;
        return byte == ']' ? Verdict::more : Verdict::malformed;
    }
    std::string_view body(reply_);
    body.remove_prefix(2);
    if (byte == kBel) {
        body.remove_suffix(1);
    } else if (byte == '\\' && body.size() >= 2 && body[body.size() - 2] == kEsc) {
        body.remove_suffix(2);
    } else if (reply_[reply_.size() - 2] == kEsc) {
        return Verdict::malformed;  // ESC inside the reply starts no ST
    } else {
        return Verdict::more;
    }
    const auto colour = parseColourBody(body);
    if (!colour) return Verdict::malformed;
    colour_ = *colour;
    return Verdict::colour;
}

bool PositionReplyScanner::feed(char byte) {
    const bool digit = byte >= '0' && byte <= '9';
    switch (state_) {
        case State::outside:
            break;
        case State::escape:
            if (byte == '[') {
                state_ = State::introducer;
                return false;
            }
            break;
        case State::introducer:
        case State::row:
            if (digit) {
                state_ = State::row;
                return false;
            }
            if (byte == ';' && state_ == State::row) {
                state_ = State::separator;
                return false;
            }
            break;
        case State::separator:
        case State::column:
            if (digit) {
                state_ = State::column;
                return false;
            }
            if (byte == 'R' && state_ == State::column) {
                state_ = State::outside;
                return true;
            }
            break;
    }
    state_ = byte == kEsc ? State::escape : State::outside;
    return false;
}

std::size_t PositionReplyScanner::shortestRest() const {
    // What is still missing of ESC [ row ; column R, with one digit for a number not yet begun.
    switch (state_) {
        case State::outside:
            return 6;
        case State::escape:
            return 5;
        case State::introducer:
            return 4;
        case State::row:
            return 3;
        case State::separator:
            return 2;
        case State::column:
            return 1;
    }
    return 1;
}

Rgb fallbackBackground(const std::optional<std::string>& colorFgBg) {
    if (!colorFgBg) return {};
    const std::size_t semicolon = colorFgBg->rfind(';');
    if (semicolon == std::string::npos) return {};
    // A number past the palette names no colour: black, as when the field is not a number.
    const std::optional<int> n =
        parsePaletteNumber(std::string_view(*colorFgBg).substr(semicolon + 1));
    return n ? paletteColour(*n) : Rgb{};
}

bool isDark(Rgb colour) {
    const int largest = std::max({colour.r, colour.g, colour.b});
    const int smallest = std::min({colour.r, colour.g, colour.b});
    return largest + smallest < 255;  // (largest + smallest) / 2 / 255 < 0.5
}

std::optional<Rgb> askTerminal(int fd, std::chrono::milliseconds byteWait,
                               const WhileAnswering& meanwhile) {
    termios kept{};
    if (tcgetattr(fd, &kept) != 0) return std::nullopt;
    const QuietTerminal quiet(fd, kept);
    if (!quiet.quiet() || !writeAll(fd, kBackgroundRequest)) return std::nullopt;
    // The replies wait in the terminal's buffer, unechoed, until they are read.
    if (meanwhile) meanwhile();

    // Every byte goes to the scanner from the first on: a position reply may begin inside a
    // malformed colour reply. The terminal answers in order, so once the position reply is read
    // nothing of the answers is left, and the user's typing after it is not touched: no read asks
    // for more bytes than the position reply still needs at the least.
    ColourReplyParser parser;
    PositionReplyScanner position;
    bool parsing = true;
    std::optional<Rgb> answer;
    std::array<char, 8> bytes{};
    std::size_t count = 0;
    while (count < kMaxReplyBytes) {
        const std::size_t want = std::min(position.shortestRest(), kMaxReplyBytes - count);
        const std::size_t got = readSome(fd, byteWait, bytes.data(), std::min(want, bytes.size()));
        if (got == 0) break;
        count += got;
        for (std::size_t i = 0; i < got; ++i) {
            const char byte = bytes[i];
            if (position.feed(byte)) return answer;
            if (!parsing) continue;
            const ColourReplyParser::Verdict verdict = parser.feed(byte);
            if (verdict == ColourReplyParser::Verdict::more) continue;
            parsing = false;
            if (verdict == ColourReplyParser::Verdict::colour) answer = parser.colour();
        }
    }
    return answer;
}

BackgroundQueryResult queryBackground(int fd, const BackgroundEnvironment& env,
                                      std::chrono::milliseconds byteWait,
                                      const WhileAnswering& meanwhile) {
    bool ran = false;
    const WhileAnswering once = [&] {
        ran = true;
        if (meanwhile) meanwhile();
    };
    BackgroundQueryResult result;
    if (!underCi(env.ci) && isTerminal(fd)) {
        const std::string term = env.term.value_or("");
        const bool quietTerm =
            term.starts_with("screen") || term.starts_with("tmux") || term.starts_with("dumb");
        // A process in the background would be stopped by reading its terminal.
        const bool foreground = tcgetpgrp(fd) == getpgrp();
        if (!quietTerm && foreground) {
            result.asked = true;
            result.reply = askTerminal(fd, byteWait, once);
        }
        result.background = result.reply ? *result.reply : fallbackBackground(env.colorFgBg);
    }  // else not a terminal: black, nothing asked
    if (!ran) once();
    return result;
}

}  // namespace searchbox::terminal
