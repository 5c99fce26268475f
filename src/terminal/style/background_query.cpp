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

namespace searchbox::style {

using namespace searchbox::core;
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

using Clock = std::chrono::steady_clock;

// The signals whose default action ends the process, SIGKILL aside (nothing catches it), and the
// real-time ones, which end it too; the range of those is known only at run time.
constexpr std::array kFatalSignals = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS,
};
// The signals whose default action stops the process, SIGSTOP aside.
constexpr std::array kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};

template <class Visit>
void forEachFatalSignal(Visit visit) {
    for (int signo : kFatalSignals) visit(signo);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) visit(signo);
}

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : kStopSignals) sigaddset(&set, signo);
    return set;
}

// What the signal handlers set back. Written before the handlers are installed and only read
// while they are.
struct KeptAttributes {
    int fd = -1;
    termios attributes{};
};
KeptAttributes keptForSignals;

// Set by a stop's handler once the process is continued; the wait takes the terminal again.
volatile sig_atomic_t continuedAfterStop = 0;

void setKeptAttributes() {
    tcsetattr(keptForSignals.fd, TCSANOW, &keptForSignals.attributes);
}

// Only async-signal-safe calls in the handlers. Every signal is blocked while one runs, SIGTTOU
// among them, so that the attributes can be set back even from the background.

// Sets the attributes back, puts the default action back and raises the signal again. It stays
// blocked until the handler returns, and then ends the process: the parent sees the usual status.
void restoreAndDie(int signo) {
    setKeptAttributes();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signo, &fallback, nullptr);
    raise(signo);
}

// Sets the attributes back and stops the process as the signal's default action would, the shell
// seeing the same stop. Once continued it guards the signal again and tells the wait, which takes
// the terminal again when it has it in the foreground; nothing here touches the terminal then.
void restoreAndStop(int signo) {
    const int savedErrno = errno;
    setKeptAttributes();
    struct sigaction stop = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction guard = {};
    sigaction(signo, &stop, &guard);
    raise(signo);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // the process stops here until it is continued
    sigprocmask(SIG_BLOCK, &only, nullptr);
    sigaction(signo, &guard, nullptr);
    continuedAfterStop = 1;
    errno = savedErrno;
}

bool atDefaultAction(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

timespec timeLeft(Clock::time_point deadline) {
    const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

// Echo and canonical input off on fd for the lifetime of the object; the kept attributes come back
// at its end, or from a handler when a signal would end or stop the process first. The stop
// signals are blocked but inside the waits (waitMask), so that a stop and its continue are always
// seen by the wait before it reads on. At the end the attributes come back first, then the
// dispositions and the signal mask: no signal finds the quiet attributes unguarded.
class QuietTerminal {
  public:
    QuietTerminal(int fd, const termios& kept) : fd_(fd), kept_(kept), quietAttributes_(kept) {
        keptForSignals = {fd, kept};
        continuedAfterStop = 0;
        const sigset_t stops = stopSignalSet();
        sigprocmask(SIG_BLOCK, &stops, &waitMask_);
        forEachFatalSignal([this](int signo) { guard(signo, restoreAndDie); });
        for (int signo : kStopSignals) guard(signo, restoreAndStop);
        quietAttributes_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
        // A refused change may still have been partly made; the destructor sets it back.
        quiet_ = tcsetattr(fd, TCSANOW, &quietAttributes_) == 0;
    }
    ~QuietTerminal() {
        tcsetattr(fd_, TCSANOW, &kept_);
        for (int signo = 1; signo < NSIG; ++signo) {
            if (installed_[signo]) sigaction(signo, &previous_[signo], nullptr);
        }
        sigprocmask(SIG_SETMASK, &waitMask_, nullptr);
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    bool quiet() const { return quiet_; }
    // The caller's own signal mask: a stop signal it did not block may come during a wait.
    const sigset_t& waitMask() const { return waitMask_; }

    // After a stop and its continue: waits until the process has the terminal in the foreground
    // again, reading nothing and changing nothing meanwhile, then switches echo and canonical
    // input off again. False when the terminal has gone.
    bool takeBack() {
        for (;;) {
            continuedAfterStop = 0;
            const pid_t foreground = tcgetpgrp(fd_);
            if (foreground < 0) return false;
            if (foreground == getpgrp()) break;
            const timespec pause{0, 100'000'000};
            ppoll(nullptr, 0, &pause, &waitMask_);
        }
        return tcsetattr(fd_, TCSANOW, &quietAttributes_) == 0;
    }

  private:
    // A signal ignored or handled on entry stays so: it does not end or stop the process here.
    void guard(int signo, void (*handler)(int)) {
        struct sigaction action = {};
        action.sa_handler = handler;
        sigfillset(&action.sa_mask);
        installed_[signo] = sigaction(signo, nullptr, &previous_[signo]) == 0 &&
                            atDefaultAction(previous_[signo]) &&
                            sigaction(signo, &action, nullptr) == 0;
    }

    int fd_;
    termios kept_;
    termios quietAttributes_;
    bool quiet_ = false;
    sigset_t waitMask_{};
    std::array<struct sigaction, NSIG> previous_{};
    std::array<bool, NSIG> installed_{};
};

enum class Waited { readable, continued, over };

// Waits until fd is readable, the deadline passes or a stop has been continued, resuming after
// other signals with the time left. A stop signal comes only in here.
Waited waitReadable(int fd, Clock::time_point deadline, const sigset_t& waitMask) {
    for (;;) {
        if (continuedAfterStop != 0) return Waited::continued;
        const timespec left = timeLeft(deadline);
        pollfd p{fd, POLLIN, 0};
        const int ready = ppoll(&p, 1, &left, &waitMask);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0 ? Waited::readable : Waited::over;
    }
}

// Reads what has come, up to `most` bytes; a failed read and end of input give nothing.
std::size_t readReady(int fd, char* into, std::size_t most) {
    for (;;) {
        const ssize_t n = read(fd, into, most);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

// Reads the replies until the sorter has the position reply, a wait runs out, the terminal is
// lost or the byte cap is reached.
void readAnswers(QuietTerminal& quiet, int fd, ReplyWaits waits, Clock::time_point asked,
                 AnswerSorter& sorter) {
    Clock::time_point wholeEnds = asked + waits.whole;
    std::array<char, 8> bytes{};
    std::size_t count = 0;
    while (count < kMaxReplyBytes) {
        const Clock::time_point deadline = std::min(wholeEnds, Clock::now() + waits.perByte);
        const Waited waited = waitReadable(fd, deadline, quiet.waitMask());
        if (waited == Waited::continued) {
            // The time stopped was the user's, not the terminal's.
            if (!quiet.takeBack()) return;
            wholeEnds = Clock::now() + waits.whole;
            continue;
        }
        if (waited == Waited::over) return;
        // The terminal answers in order, so once the position reply is read nothing of the
        // answers is left, and the user's typing after it is not touched: no read asks for more
        // bytes than the position reply still needs at the least.
        const std::size_t want =
            std::min({sorter.shortestRest(), kMaxReplyBytes - count, bytes.size()});
        const std::size_t got = readReady(fd, bytes.data(), want);
        if (got == 0) return;
        count += got;
        for (std::size_t i = 0; i < got; ++i) {
            if (!sorter.feed(bytes[i])) return;
        }
    }
}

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

bool AnswerSorter::feed(char byte) {
    if (position_.feed(byte)) {
        held_.clear();  // the position reply's
        return false;
    }
    if (!position_.inReply()) {
        passHeld();
        pass(byte);
    } else if (byte == kEsc) {
        passHeld();  // an ESC breaks off a reply and begins the next one
        held_.push_back(byte);
    } else {
        held_.push_back(byte);
    }
    return true;
}

void AnswerSorter::passHeld() {
    for (char byte : held_) pass(byte);
    held_.clear();
}

void AnswerSorter::pass(char byte) {
    switch (phase_) {
        case Phase::typing:
            if (escapeHeld_) {
                escapeHeld_ = false;
                if (byte == ']') {
                    phase_ = Phase::colourReply;
                    parser_.feed(kEsc);
                    parser_.feed(byte);
                    return;
                }
                typed_.push_back(kEsc);
            }
            if (byte == kEsc) {
                escapeHeld_ = true;
            } else {
                typed_.push_back(byte);
            }
            return;
        case Phase::colourReply: {
            const ColourReplyParser::Verdict verdict = parser_.feed(byte);
            if (verdict == ColourReplyParser::Verdict::more) return;
            if (verdict == ColourReplyParser::Verdict::colour) colour_ = parser_.colour();
            phase_ = Phase::betweenReplies;
            return;
        }
        case Phase::betweenReplies:
            return;  // the answers' own, up to the position reply
    }
}

std::string AnswerSorter::typed() const {
    if (phase_ != Phase::typing) return typed_;
    std::string typed = typed_;
    if (escapeHeld_) typed.push_back(kEsc);
    return typed + held_;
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

TerminalAnswer askTerminal(int fd, ReplyWaits waits, const WhileAnswering& meanwhile) {
    termios kept{};
    if (tcgetattr(fd, &kept) != 0) return {};
    QuietTerminal quiet(fd, kept);
    if (!quiet.quiet() || !writeAll(fd, kBackgroundRequest)) return {};
    const Clock::time_point asked = Clock::now();
    // The replies wait in the terminal's buffer, unechoed, until they are read.
    if (meanwhile) meanwhile();
    AnswerSorter sorter;
    readAnswers(quiet, fd, waits, asked, sorter);
    return {sorter.colour(), sorter.typed()};
}

BackgroundQueryResult queryBackground(int fd, const BackgroundEnvironment& env, ReplyWaits waits,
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
            TerminalAnswer answer = askTerminal(fd, waits, once);
            result.reply = answer.colour;
            result.typedAhead = std::move(answer.typed);
        }
        result.background = result.reply ? *result.reply : fallbackBackground(env.colorFgBg);
    }  // else not a terminal: black, nothing asked
    if (!ran) once();
    return result;
}

}  // namespace searchbox::style
