#include "terminal/background_query.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "terminal/colour_level.h"

namespace sb::terminal {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

// The longest cursor position reply read and dropped after the colour reply; past it the bytes
// are left to whoever reads the terminal next.
constexpr std::size_t kMaxPositionReply = 32;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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

enum class ReadResult { byte, noByte };

// Waits at most `wait` for fd to become readable, resuming after signals with the time left,
// then reads one byte. A wait that runs out, a failed read and end of input give no byte.
ReadResult readByte(int fd, std::chrono::milliseconds wait, char& byte) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ReadResult::noByte;
        break;
    }
    for (;;) {
        const ssize_t n = read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? ReadResult::byte : ReadResult::noByte;
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads the rest of a control sequence up to its final byte (0x40..0x7e), at most `limit`
// bytes, so that it does not reach the keyboard reader later as keys.
void dropSequenceRest(int fd, std::chrono::milliseconds wait, std::size_t limit) {
    char byte = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        if (readByte(fd, wait, byte) != ReadResult::byte) return;
        if (byte >= 0x40 && byte <= 0x7e) return;
    }
}

// Reads and drops the cursor position reply, ESC [ row ; column R.
void dropPositionReply(int fd, std::chrono::milliseconds wait) {
    char byte = 0;
    if (readByte(fd, wait, byte) != ReadResult::byte || byte != kEsc) return;
    if (readByte(fd, wait, byte) != ReadResult::byte || byte != '[') return;
    dropSequenceRest(fd, wait, kMaxPositionReply);
}

// Sets the kept attributes back when the query ends, however it ends.
class AttributesKept {
  public:
    AttributesKept(int fd, const termios& kept) : fd_(fd), kept_(kept) {}
    ~AttributesKept() { tcsetattr(fd_, TCSANOW, &kept_); }
    AttributesKept(const AttributesKept&) = delete;
    AttributesKept& operator=(const AttributesKept&) = delete;

  private:
    int fd_;
    termios kept_;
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

Rgb fallbackBackground(const std::optional<std::string>& colorFgBg) {
    if (!colorFgBg) return {};
    const std::size_t semicolon = colorFgBg->rfind(';');
    if (semicolon == std::string::npos) return {};
    const std::string_view field = std::string_view(*colorFgBg).substr(semicolon + 1);
    if (field.empty() ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return {};
    }
    // A number past the palette names no colour: black, as when the field is not a number.
    const std::size_t first = std::min(field.find_first_not_of('0'), field.size());
    if (field.size() - first > 3) return {};
    int n = 0;
    for (char c : field.substr(first)) n = n * 10 + (c - '0');
    return n < kPaletteSize ? paletteColour(n) : Rgb{};
}

bool isDark(Rgb colour) {
    const int largest = std::max({colour.r, colour.g, colour.b});
    const int smallest = std::min({colour.r, colour.g, colour.b});
    return largest + smallest < 255;  // (largest + smallest) / 2 / 255 < 0.5
}

std::optional<Rgb> askTerminal(int fd, std::chrono::milliseconds byteWait) {
    termios kept{};
    if (tcgetattr(fd, &kept) != 0) return std::nullopt;
    termios quiet = kept;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    if (tcsetattr(fd, TCSANOW, &quiet) != 0) {
        tcsetattr(fd, TCSANOW, &kept);  // a refused change may still have been partly made
        return std::nullopt;
    }
    const AttributesKept restore(fd, kept);

    if (!writeAll(fd, kBackgroundRequest)) return std::nullopt;

    ColourReplyParser parser;
    char byte = 0;
    for (;;) {
        if (readByte(fd, byteWait, byte) != ReadResult::byte) return std::nullopt;
        switch (parser.feed(byte)) {
            case ColourReplyParser::Verdict::more:
                continue;
            case ColourReplyParser::Verdict::colour:
                dropPositionReply(fd, byteWait);
                return parser.colour();
            case ColourReplyParser::Verdict::positionFirst:
                dropSequenceRest(fd, byteWait, kMaxPositionReply);
                return std::nullopt;
            case ColourReplyParser::Verdict::malformed:
                return std::nullopt;
        }
    }
}

BackgroundQueryResult queryBackground(int fd, const BackgroundEnvironment& env,
                                      std::chrono::milliseconds byteWait) {
    BackgroundQueryResult result;
    if (!terminalTest(env.ci, fd)) return result;  // not a terminal: black, nothing asked

    const std::string term = env.term.value_or("");
    const bool quietTerm =
        term.starts_with("screen") || term.starts_with("tmux") || term.starts_with("dumb");
    // A process in the background would be stopped by reading its terminal.
    const bool foreground = tcgetpgrp(fd) == getpgrp();
    if (!quietTerm && foreground) {
        result.asked = true;
        result.reply = askTerminal(fd, byteWait);
    }
    result.background = result.reply ? *result.reply : fallbackBackground(env.colorFgBg);
    return result;
}

BackgroundEnvironment backgroundEnvironmentFromProcess() {
    return {environmentVariable("TERM"), environmentVariable("CI"),
            environmentVariable("COLORFGBG")};
}

bool darkBackground() {
    static const bool dark =
        isDark(queryBackground(STDOUT_FILENO, backgroundEnvironmentFromProcess(), kReplyByteWait)
                   .background);
    return dark;
}

}  // namespace sb::terminal
