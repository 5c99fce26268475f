#include "searchbox/style/background_query.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/forked_run.h"
#include "support/pty_session.h"
#include "terminal/style/background_exchange.h"
#include "terminal/style/ending_signals.h"

namespace searchbox::style {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Verdict = ColourReplyParser::Verdict;

// ---- The reply parser -------------------------------------------------------------------------

struct ParseResult {
    Verdict verdict;
    Rgb colour;
    std::size_t used;  // bytes fed until the verdict
};

ParseResult parse(std::string_view bytes) {
    ColourReplyParser parser;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const Verdict v = parser.feed(bytes[i]);
        if (v != Verdict::more) return {v, parser.colour(), i + 1};
    }
    return {Verdict::more, {}, bytes.size()};
}

TEST(ColourReplyParser, Replies) {
    struct Case {
        const char* name;
        std::string bytes;
        Verdict verdict;
        Rgb colour;
    };
    const Case cases[] = {
        {"BEL", "\x1b]11;rgb:1e1e/2a2a/3f3f\x07", Verdict::colour, {0x1e, 0x2a, 0x3f}},
        {"ST, 25 bytes", "\x1b]11;rgb:ffff/8000/0000\x1b\\", Verdict::colour, {0xff, 0x80, 0x00}},
        {"two digits", "\x1b]11;rgb:12/34/56\x07", Verdict::colour, {0x12, 0x34, 0x56}},
        {"three digits", "\x1b]11;rgb:123/456/789\x07", Verdict::colour, {0x12, 0x45, 0x78}},
        {"one digit", "\x1b]11;rgb:f/8/0\x07", Verdict::colour, {0xff, 0x88, 0x00}},
        {"upper case", "\x1b]11;rgb:ABCD/EF01/2345\x07", Verdict::colour, {0xab, 0xef, 0x23}},
        {"position first", "\x1b[24;80R", Verdict::positionFirst, {}},
        {"not ESC", "a", Verdict::malformed, {}},
        {"ESC then other", "\x1bO", Verdict::malformed, {}},
        {"two components", "\x1b]11;rgb:1111/2222\x07", Verdict::malformed, {}},
        {"four components", "\x1b]11;rgb:1/2/3/4\x07", Verdict::malformed, {}},
        {"empty component", "\x1b]11;rgb:11//33\x07", Verdict::malformed, {}},
        {"five digits", "\x1b]11;rgb:11111/2/3\x07", Verdict::malformed, {}},
        {"not hex", "\x1b]11;rgb:zz/00/00\x07", Verdict::malformed, {}},
        {"foreground reply", "\x1b]10;rgb:00/00/00\x07", Verdict::malformed, {}},
        {"other colour form", "\x1b]11;rgba:00/00/00/00\x07", Verdict::malformed, {}},
        {"ESC without backslash", "\x1b]11;rgb:00/00/00\x1bx", Verdict::malformed, {}},
        {"over 25 bytes", "\x1b]11;rgb:1111/2222/3333/4444\x07", Verdict::malformed, {}},
        {"never ends", "\x1b]11;rgb:0000/0000/0000000000000000", Verdict::malformed, {}},
    };
    for (const auto& c : cases) {
        const ParseResult got = parse(c.bytes);
        EXPECT_EQ(got.verdict, c.verdict) << c.name;
        if (c.verdict == Verdict::colour) {
            EXPECT_EQ(got.colour, c.colour) << c.name;
            EXPECT_EQ(got.used, c.bytes.size()) << c.name;
        }
        EXPECT_LE(got.used, kMaxColourReply + 1) << c.name;
    }
    // The position reply is known at its second byte: nothing more needs to be read for it.
    EXPECT_EQ(parse("\x1b[").verdict, Verdict::positionFirst);
}

TEST(PositionReplyScanner, FindsTheEndOfThePositionReply) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t end;  // index of the byte that completes the reply, or npos
    };
    constexpr std::size_t kNone = std::string::npos;
    const Case cases[] = {
        {"plain", "\x1b[24;80R", 7},
        {"after other bytes", "ab\x1b[1;1Rq", 7},
        {"after a paste start marker", "\x1b[200~\x1b[3;4R", 11},
        {"after a screen clear", "\x1b[2J\x1b[3;4R", 9},
        {"ESC restarts", "\x1b\x1b[1;1R", 6},
        {"ESC inside restarts", "\x1b[1;\x1b[2;3R", 9},
        {"no row", "\x1b[;1R", kNone},
        {"no column", "\x1b[1;R", kNone},
        {"one number", "\x1b[1R", kNone},
        {"three numbers", "\x1b[1;2;3R", kNone},
        {"private marker", "\x1b[?1;2R", kNone},
        {"OSC", "\x1b]1;1R", kNone},
        {"no ESC", "[1;1R", kNone},
        {"other final byte", "\x1b[1;1H", kNone},
    };
    for (const auto& c : cases) {
        PositionReplyScanner scanner;
        std::size_t end = kNone;
        for (std::size_t i = 0; i < c.bytes.size() && end == kNone; ++i) {
            if (scanner.feed(c.bytes[i])) end = i;
        }
        EXPECT_EQ(end, c.end) << c.name;
    }
}

// The query reads as many bytes at once as the shortest rest of a position reply: were that ever
// more than the rest of a real one, a read could take the user's typing after it.
TEST(PositionReplyScanner, ShortestRestIsTheShortestWayToTheEnd) {
    struct Case {
        std::string fed;
        std::size_t rest;
        std::string shortest;  // a completion of exactly that length
    };
    const Case cases[] = {
        {"", 6, "\x1b[1;1R"},  {"x", 6, "\x1b[1;1R"},           {"\x1b", 5, "[1;1R"},
        {"\x1b[", 4, "1;1R"},  {"\x1b[24", 3, ";1R"},           {"\x1b[24;", 2, "1R"},
        {"\x1b[24;8", 1, "R"}, {"\x1b[24;80R", 6, "\x1b[1;1R"}, {"\x1b[2\x1b", 5, "[1;1R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.fed));
        PositionReplyScanner scanner;
        for (char byte : c.fed) scanner.feed(byte);
        EXPECT_EQ(scanner.shortestRest(), c.rest);
        ASSERT_EQ(c.shortest.size(), c.rest);
        for (std::size_t i = 0; i < c.shortest.size(); ++i)
            EXPECT_EQ(scanner.feed(c.shortest[i]), i + 1 == c.shortest.size());
    }

    // Over random streams of the bytes that make up replies, no reply ever ends sooner.
    std::mt19937 random(7);
    const std::string alphabet = "\x1b[0123456789;R]x";
    PositionReplyScanner scanner;
    std::size_t earliestEnd = 0;  // index before which no reply may end
    for (std::size_t i = 0; i < 200'000; ++i) {
        earliestEnd = std::max(earliestEnd, i + scanner.shortestRest() - 1);
        const bool ended = scanner.feed(alphabet[random() % alphabet.size()]);
        if (ended) {
            ASSERT_GE(i, earliestEnd) << "at byte " << i;
            earliestEnd = 0;
        }
    }
}

// ---- Sorting answers from typing -------------------------------------------------------------

struct Sorted {
    std::optional<Rgb> colour;
    std::string typed;
    std::size_t ended;  // index of the byte after which feed() said no more, or npos
};

Sorted sort(std::string_view bytes) {
    AnswerSorter sorter;
    Sorted out{std::nullopt, "", std::string::npos};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!sorter.feed(bytes[i])) {
            out.ended = i;
            break;
        }
    }
    out.colour = sorter.colour();
    out.typed = sorter.typed();
    return out;
}

constexpr std::string_view kBlackReply = "\x1b]11;rgb:0000/0000/0000\x1b\\";
constexpr std::string_view kPositionReply = "\x1b[12;1R";

TEST(AnswerSorter, KeysTypedAheadAreKeptAndTheAnswersDropped) {
    constexpr std::size_t kOpen = std::string::npos;
    const std::string answers = std::string(kBlackReply) + std::string(kPositionReply);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<Rgb> colour;
        std::string typed;
        bool ended;  // at the last byte, else still open
    };
    const Case cases[] = {
        {"answers alone", answers, Rgb{0, 0, 0}, "", true},
        {"text typed ahead", "abc" + answers, Rgb{0, 0, 0}, "abc", true},
        // Keys that are escape sequences or begin like a position reply stay keys.
        {"keys that are sequences", "\x1b[A\x1bOP\x1b[12~\x1b[1;5A\x1bx\x1b\x1b[B" + answers,
         Rgb{0, 0, 0}, "\x1b[A\x1bOP\x1b[12~\x1b[1;5A\x1bx\x1b\x1b[B", true},
        {"a paste typed ahead", "\x1b[200~hi\x1b[201~" + answers, Rgb{0, 0, 0},
         "\x1b[200~hi\x1b[201~", true},
        {"BEL-ended reply", "q\x1b]11;rgb:1e/2a/3f\x07\x1b[1;1R", Rgb{0x1e, 0x2a, 0x3f}, "q", true},
        {"position reply only", "ab\x1b[3;7R", std::nullopt, "ab", true},
        // From the colour reply on, everything up to the position reply is the answers'.
        {"garbage between the replies",
         std::string(kBlackReply) + "junk\x1b[2J\x1b]0;t\x07" + std::string(kPositionReply),
         Rgb{0, 0, 0}, "", true},
        {"hostile reply", "x\x1b]11;rgb:zz\x1b[2J\x1b]0;owned\x07typed?\x1b[200~\x1b[1;1R",
         std::nullopt, "x", true},
        {"position reply inside the colour reply", "\x1b]11;rgb:00\x1b[5;5R", std::nullopt, "",
         true},
        // No answer (yet): everything read is typing, an unfinished sequence included.
        {"typing alone", "abcdefghi", std::nullopt, "abcdefghi", false},
        {"typing that ends in ESC", "ab\x1b", std::nullopt, "ab\x1b", false},
        {"typing that ends like a position reply", "ab\x1b[1;", std::nullopt, "ab\x1b[1;", false},
        {"colour reply without the position reply", "ab" + std::string(kBlackReply) + "cd",
         Rgb{0, 0, 0}, "ab", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sorted got = sort(c.bytes);
        EXPECT_EQ(got.colour, c.colour);
        EXPECT_EQ(got.typed, c.typed);
        EXPECT_EQ(got.ended, c.ended ? c.bytes.size() - 1 : kOpen);
    }
}

// Whatever the user types ahead, made of the keys a terminal sends (never Alt+] or a key that
// looks like a position reply: those the terminal's own answers cannot be told from), comes out
// whole and in order, broken-off sequences included, and the answers after it are still found.
TEST(AnswerSorter, RandomTypingAheadComesOutWhole) {
    const std::string keys[] = {"a",      "Z",        "1",         ";",       "[",  "\x1b",
                                "\x1b[A", "\x1bOQ",   "\x1b[3~",   "\x7f",    "\r", "\x03",
                                "\x1b[",  "\x1b[24;", "\x1b[1;3C", "\xc3\xa9"};
    std::mt19937 random(11);
    for (int round = 0; round < 2000; ++round) {
        std::string typing;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) typing += keys[random() % std::size(keys)];
        SCOPED_TRACE(testing::PrintToString(typing));
        const std::string bytes = typing + std::string(kBlackReply) + std::string(kPositionReply);
        const Sorted got = sort(bytes);
        EXPECT_EQ(got.typed, typing);
        EXPECT_EQ(got.colour, (Rgb{0, 0, 0}));
        EXPECT_EQ(got.ended, bytes.size() - 1);
        // With no answer at all, every byte typed is kept.
        EXPECT_EQ(sort(typing).typed, typing);
    }
}

// ---- Fallback and darkness --------------------------------------------------------------------

TEST(FallbackBackground, ColorFgBg) {
    struct Case {
        std::optional<std::string> value;
        Rgb background;
        bool dark;
    };
    const Case cases[] = {
        {"15;0", {0, 0, 0}, true},
        {"0;15", {255, 255, 255}, false},
        {"default", {0, 0, 0}, true},
        {"7;300", {0, 0, 0}, true},  // past the palette: black
        {"7;99999999999999999999", {0, 0, 0}, true},
        {"0;default;7", {0xc0, 0xc0, 0xc0}, false},  // the last field counts
        {"15;8", {0x80, 0x80, 0x80}, false},         // lightness just above one half
        {"15;240", {0x58, 0x58, 0x58}, true},
        {"0;015", {255, 255, 255}, false},
        {"default;default", {0, 0, 0}, true},
        {"15;", {0, 0, 0}, true},
        {"15;-1", {0, 0, 0}, true},
        {"15; 15", {0, 0, 0}, true},
        {"", {0, 0, 0}, true},
        {std::nullopt, {0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        const Rgb got = fallbackBackground(c.value);
        EXPECT_EQ(got, c.background) << c.value.value_or("(unset)");
        EXPECT_EQ(isDark(got), c.dark) << c.value.value_or("(unset)");
    }
}

TEST(IsDark, LightnessBelowOneHalf) {
    EXPECT_TRUE(isDark({127, 127, 127}));
    EXPECT_FALSE(isDark({128, 128, 128}));
    EXPECT_FALSE(isDark({255, 0, 0}));  // lightness exactly one half
    EXPECT_TRUE(isDark({254, 0, 0}));
    EXPECT_TRUE(isDark({0x1e, 0x2a, 0x3f}));
}

// ---- The query on a pseudo-terminal -----------------------------------------------------------

struct Pty {
    int master = -1;
    int slave = -1;
    Pty() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) master = slave = -1;
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool slaveHasInput() const {
        pollfd p{slave, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }
    tcflag_t localFlags() const {
        termios t{};
        tcgetattr(slave, &t);
        return t.c_lflag;
    }
    // What the next reader of the terminal gets: reads in non-canonical mode until `expected`
    // has come (bytes may still be on their way through the pseudo-terminal) or the time runs
    // out, then whatever else is there at once.
    std::string pendingInput(std::string_view expected) const {
        termios t{};
        tcgetattr(slave, &t);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        tcsetattr(slave, TCSANOW, &t);
        std::string got;
        const auto giveUp = Clock::now() + 10s;
        for (;;) {
            const bool waiting = got.size() < expected.size() && Clock::now() < giveUp;
            pollfd p{slave, POLLIN, 0};
            if (poll(&p, 1, waiting ? 20 : 0) != 1) {
                if (waiting) continue;
                return got;
            }
            char buffer[256];
            const ssize_t n = read(slave, buffer, sizeof buffer);
            if (n <= 0) return got;
            got.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

// The terminal's side: waits for the whole request on the master, notes the slave's local
// flags at that moment, then writes the reply in chunks with a pause before each.
class Responder {
  public:
    struct Chunk {
        std::chrono::milliseconds pauseBefore;
        std::string bytes;
    };

    Responder(Pty& pty, std::vector<Chunk> reply, std::function<void()> onRequest = {})
        : pty_(pty),
          thread_([this, reply = std::move(reply), onRequest] { run(reply, onRequest); }) {}
    ~Responder() { finish(); }

    // Stops waiting for a request that may never come; returns what the master received.
    std::string finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return received_;
    }
    tcflag_t flagsDuringRequest() const { return flags_; }

  private:
    void run(const std::vector<Chunk>& reply, const std::function<void()>& onRequest) {
        const auto giveUp = Clock::now() + 20s;
        while (received_.size() < kBackgroundRequest.size() && Clock::now() < giveUp) {
            pollfd p{pty_.master, POLLIN, 0};
            if (poll(&p, 1, 20) == 1) {
                char buffer[64];
                const ssize_t n = read(pty_.master, buffer, sizeof buffer);
                if (n > 0) received_.append(buffer, static_cast<std::size_t>(n));
            } else if (stop_) {
                return;
            }
        }
        if (received_.size() < kBackgroundRequest.size()) return;
        flags_ = pty_.localFlags();
        if (onRequest) onRequest();
        fcntl(pty_.master, F_SETFL, fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
        for (const auto& chunk : reply) {
            std::this_thread::sleep_for(chunk.pauseBefore);
            if (!writeChunk(chunk.bytes)) return;
        }
    }

    // A big reply fills the terminal's input buffer; once the query has ended, a write that
    // stays stuck means that nobody reads any more.
    bool writeChunk(std::string_view rest) {
        auto progressed = Clock::now();
        while (!rest.empty()) {
            const ssize_t n = write(pty_.master, rest.data(), rest.size());
            if (n > 0) {
                rest.remove_prefix(static_cast<std::size_t>(n));
                progressed = Clock::now();
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (stop_ && Clock::now() - progressed > 1s) return false;
            pollfd p{pty_.master, POLLOUT, 0};
            poll(&p, 1, 20);
        }
        return true;
    }

    Pty& pty_;
    std::string received_;
    tcflag_t flags_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(AskTerminal, Replies) {
    struct Case {
        const char* name;
        std::vector<Responder::Chunk> reply;
        std::chrono::milliseconds wait;  // for each byte
        std::optional<Rgb> expected;
        std::string typed;  // what the query gives back as typed during the wait
        std::string left;   // what the keyboard reader gets afterwards: the user's typing only
    };
    // A malformed colour reply of 100 kB: the cap of 25 bytes ends the parse long before it ends.
    const std::string hugeBody = "\x1b]11;" + std::string(100'000, 'x') + "\x07";
    const Case cases[] = {
        {"BEL",
         {{0ms, "\x1b]11;rgb:1e1e/2a2a/3f3f\x07\x1b[12;1Rq"}},
         10s,
         Rgb{0x1e, 0x2a, 0x3f},
         "",
         "q"},
        {"ST",
         {{0ms, "\x1b]11;rgb:ffff/ffff/ffff\x1b\\\x1b[1;1Rq"}},
         10s,
         Rgb{255, 255, 255},
         "",
         "q"},
        {"position only", {{0ms, "\x1b[3;7Rq"}}, 10s, std::nullopt, "", "q"},
        {"nothing", {}, 300ms, std::nullopt, "", ""},
        {"malformed", {{0ms, "\x1b]11;rgb:12/34\x07\x1b[1;1Rq"}}, 10s, std::nullopt, "", "q"},
        {"over-long",
         {{0ms, "\x1b]11;rgb:1111/2222/3333/4444\x07\x1b[1;1Rq"}},
         10s,
         std::nullopt,
         "",
         "q"},
        {"100 kB body", {{0ms, hugeBody + "\x1b[5;9Rq"}}, 10s, std::nullopt, "", "q"},
        {"screen clear and a title in the body",
         {{0ms, "\x1b]11;rgb:\x1b[2J\x1b]0;owned\x07zz\x07\x1b[1;1Rq"}},
         10s,
         std::nullopt,
         "",
         "q"},
        {"paste start marker at the end",
         {{0ms, "\x1b]11;rgb:00/00\x1b[200~"}, {0ms, "\x1b[1;1Rq"}},
         10s,
         std::nullopt,
         "",
         "q"},
        // The colour reply is cut short by the position reply: the ESC that makes it malformed
        // already belongs to the position reply.
        {"position reply inside the colour reply",
         {{0ms, "\x1b]11;rgb:00\x1b[5;5Rq"}},
         10s,
         std::nullopt,
         "",
         "q"},
        {"garbage between the replies",
         {{0ms, "\x1b]11;rgb:1e1e/2a2a/3f3f\x07junk\x1b[2J\x1b[200~\x1b]0;t\x07"},
          {50ms, "\x1b[3;4Rq"}},
         10s,
         Rgb{0x1e, 0x2a, 0x3f},
         "",
         "q"},
        // Each byte has its own wait: slow pieces together may take longer than one wait.
        {"slow pieces",
         {{0ms, "\x1b]11;rgb:"},
          {700ms, "0000/00"},
          {700ms, "00/0000\x07"},
          {700ms, "\x1b[1;"},
          {700ms, "1Rq"}},
         1500ms,
         Rgb{0, 0, 0},
         "",
         "q"},
        // Keys typed before the terminal answers are given back, not dropped.
        {"typed ahead, then the answers",
         {{0ms, "abc"}, {100ms, "\x1b]11;rgb:0000/0000/0000\x07\x1b[1;1Rq"}},
         10s,
         Rgb{0, 0, 0},
         "abc",
         "q"},
        {"typed into silence", {{0ms, "a"}, {100ms, "bc"}}, 300ms, std::nullopt, "abc", ""},
        {"position reply never comes",
         {{0ms, "\x1b]11;rgb:8080/8080/8080\x07"}},
         300ms,
         Rgb{0x80, 0x80, 0x80},
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        const tcflag_t before = pty.localFlags();
        ASSERT_EQ(before & (ECHO | ICANON), tcflag_t(ECHO | ICANON));

        Responder responder(pty, c.reply);
        const auto start = Clock::now();
        const TerminalAnswer got = askTerminal(pty.slave, {c.wait, 60s});
        const auto took = Clock::now() - start;
        const std::string request = responder.finish();

        EXPECT_EQ(got.colour, c.expected);
        EXPECT_EQ(got.typed, c.typed);
        EXPECT_EQ(request, kBackgroundRequest);
        EXPECT_EQ(responder.flagsDuringRequest() & (ECHO | ICANON), 0u);
        EXPECT_EQ(pty.localFlags(), before);  // the kept attributes are back
        EXPECT_EQ(pty.pendingInput(c.left), c.left);
        if (c.reply.empty()) {
            EXPECT_GE(took, c.wait);  // the wait ran out
        }
    }
}

TEST(AskTerminal, MeanwhileRunsOnceBetweenTheRequestAndTheReading) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const tcflag_t before = pty.localFlags();
    Responder responder(pty, {{0ms, "\x1b]11;rgb:0101/0202/0303\x07\x1b[1;1Rq"}});
    int calls = 0;
    tcflag_t flagsMeanwhile = before;
    bool repliedMeanwhile = false;
    const TerminalAnswer got = askTerminal(pty.slave, {10s, 10s}, [&] {
        ++calls;
        flagsMeanwhile = pty.localFlags();
        // The whole answer arrives meanwhile: it waits, unechoed, for the reading.
        const auto giveUp = Clock::now() + 10s;
        while (!repliedMeanwhile && Clock::now() < giveUp) {
            std::this_thread::sleep_for(5ms);
            repliedMeanwhile = pty.slaveHasInput();
        }
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(repliedMeanwhile);
    EXPECT_EQ(flagsMeanwhile & (ECHO | ICANON), 0u);
    EXPECT_EQ(got.colour, (Rgb{1, 2, 3}));
    EXPECT_EQ(responder.finish(), kBackgroundRequest);
    EXPECT_EQ(pty.localFlags(), before);
    EXPECT_EQ(pty.pendingInput("q"), "q");
}

TEST(AskTerminal, EndlessSendingStopsAtTheByteCap) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    // No position reply ever: only the cap ends the reading before the long wait.
    Responder responder(pty, {{0ms, std::string(kMaxReplyBytes, 'x') + "q"}});
    const auto start = Clock::now();
    const TerminalAnswer got = askTerminal(pty.slave, {120s, 120s});
    EXPECT_EQ(got.colour, std::nullopt);
    EXPECT_EQ(got.typed.size(), kMaxReplyBytes);
    EXPECT_LT(Clock::now() - start, 60s);
    responder.finish();
    EXPECT_EQ(pty.pendingInput("q"), "q");
}

// A terminal that sends a byte now and then, each well within the wait for a byte, does not hold
// the question beyond its whole wait; what it sent is typing.
TEST(AskTerminal, TrickleEndsAtTheWholeWait) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const tcflag_t before = pty.localFlags();
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        const auto giveUp = Clock::now() + 60s;
        while (!done && Clock::now() < giveUp) {
            [[maybe_unused]] const ssize_t n = write(pty.master, "x", 1);
            std::this_thread::sleep_for(100ms);
        }
    });
    const auto start = Clock::now();
    const TerminalAnswer got = askTerminal(pty.slave, {10s, 1s});
    const auto took = Clock::now() - start;
    done = true;
    trickle.join();
    EXPECT_GE(took, 1s);
    // Held for as long as it trickles, it would take the whole minute.
    EXPECT_LT(took, 30s);
    EXPECT_EQ(got.colour, std::nullopt);
    EXPECT_FALSE(got.typed.empty());
    EXPECT_EQ(got.typed.find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(pty.localFlags(), before);
}

TEST(AskTerminal, PositionReplyFirstEndsWithoutWaiting) {
    Pty pty;
    ASSERT_GE(pty.slave, 0);
    Responder responder(pty, {{0ms, "\x1b[3;7R"}});
    const auto start = Clock::now();
    EXPECT_EQ(askTerminal(pty.slave, {60s, 60s}).colour, std::nullopt);
    // A wait would take the whole minute; anything well short of it shows there was none.
    EXPECT_LT(Clock::now() - start, 30s);
}

void ignoreSignal(int) {}

TEST(AskTerminal, SignalsDuringTheWaitDoNotEndIt) {
    struct sigaction action = {};
    action.sa_handler = ignoreSignal;  // no SA_RESTART: poll returns EINTR
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    Pty pty;
    ASSERT_GE(pty.slave, 0);
    const pthread_t asker = pthread_self();
    Responder responder(pty, {{400ms, "\x1b]11;rgb:0101/0202/0303\x07\x1b[1;1R"}}, [asker] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(50ms);
            pthread_kill(asker, SIGUSR1);
        }
    });
    EXPECT_EQ(askTerminal(pty.slave, {10s, 10s}).colour, (Rgb{1, 2, 3}));
    responder.finish();
    sigaction(SIGUSR1, &previous, nullptr);
}

// ---- Signals during the wait, in a child that leads a session on the pseudo-terminal ---------

std::unique_ptr<test::PtySession> childOnTerminal(const std::function<int()>& body) {
    test::PtyOptions options;
    options.answerQueries = false;
    return test::PtySession::forkFunction(body, options);
}

TEST(AskTerminal, EndingSignalSetsTheAttributesBackAndStillEnds) {
    const std::optional<termios> fresh = test::freshTerminalAttributes();
    ASSERT_TRUE(fresh);
    for (const test::EndingSignal& ending : test::endingSignals()) {
        SCOPED_TRACE(ending.name);
        auto session = childOnTerminal([] {
            test::noCoreFiles();
            return askTerminal(STDOUT_FILENO, {120s, 120s}).colour ? 0 : 1;
        });
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->waitFor(kBackgroundRequest));
        ASSERT_TRUE(test::waitUntilAsleep(session->pid()));
        test::deliver(*session, ending);
        test::expectEndedBy(*session, ending, *fresh);
    }
}

volatile sig_atomic_t termsHandled = 0;
void countTerm(int) {
    termsHandled = termsHandled + 1;
}

TEST(AskTerminal, IgnoredAndHandledSignalsAreLeftAlone) {
    auto session = childOnTerminal([] {
        signal(SIGINT, SIG_IGN);
        signal(SIGTERM, countTerm);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR2);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        const auto answer = askTerminal(STDOUT_FILENO, {120s, 120s}).colour;
        struct sigaction action = {};
        int faults = 0;
        if (answer != Rgb{1, 2, 3}) faults |= 1;
        if (termsHandled != 1) faults |= 2;
        if (sigaction(SIGINT, nullptr, &action) != 0 || action.sa_handler != SIG_IGN) faults |= 4;
        if (sigaction(SIGTERM, nullptr, &action) != 0 || action.sa_handler != countTerm) {
            faults |= 8;
        }
        // Every other signal is back at its default action, and the mask is as it was.
        std::vector<int> others = {SIGTSTP, SIGTTIN, SIGTTOU};
        for (const test::EndingSignal& ending : test::endingSignals()) {
            if (ending.signo != SIGINT && ending.signo != SIGTERM) others.push_back(ending.signo);
        }
        for (int signo : others) {
            if (sigaction(signo, nullptr, &action) != 0 || action.sa_handler != SIG_DFL) {
                faults |= 16;
            }
        }
        sigset_t mask;
        sigprocmask(SIG_BLOCK, nullptr, &mask);
        if (sigismember(&mask, SIGUSR2) != 1 || sigismember(&mask, SIGTSTP) != 0) faults |= 32;
        return faults;
    });
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->waitFor(kBackgroundRequest));
    ASSERT_TRUE(test::waitUntilAsleep(session->pid()));
    // A signal sent is pending at once, so both reach the child before it reads the reply.
    session->signal(SIGINT);
    session->signal(SIGTERM);
    session->write("\x1b]11;rgb:0101/0202/0303\x07\x1b[1;1R");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    EXPECT_EQ(status->code, 0);  // a bit per fault, as the child counts them
}

TEST(AskTerminal, NoTerminalNoRequest) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int meanwhile = 0;
    EXPECT_EQ(askTerminal(fds[1], {100ms, 100ms}, [&] { ++meanwhile; }).colour, std::nullopt);
    EXPECT_EQ(meanwhile, 0);  // only a request written makes the wait worth filling
    pollfd p{fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);  // nothing was written
    close(fds[0]);
    close(fds[1]);
}

// ---- The whole query, with its checks ---------------------------------------------------------

BackgroundEnvironment env(std::optional<std::string> term, std::optional<std::string> colorFgBg,
                          std::optional<std::string> ci = std::nullopt) {
    return {std::move(term), std::move(ci), std::move(colorFgBg)};
}

TEST(QueryBackground, ChecksThatAskNothing) {
    struct Case {
        const char* name;
        bool terminal;  // a pseudo-terminal, else a pipe
        std::optional<std::string> ci;
        Rgb background;
    };
    // COLORFGBG says white throughout: only a terminal that is not asked consults it. The
    // pseudo-terminal is not this process's controlling terminal, so its foreground group is not
    // ours.
    const Case cases[] = {
        {"not a terminal: black", false, std::nullopt, {0, 0, 0}},
        {"CI on a terminal: black", true, "true", {0, 0, 0}},
        {"not the foreground group: COLORFGBG", true, std::nullopt, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        int meanwhile = 0;
        const auto result =
            queryBackground(c.terminal ? pty.slave : fds[1], env("xterm", "0;15", c.ci),
                            {100ms, 100ms}, [&] { ++meanwhile; });
        EXPECT_FALSE(result.asked);
        EXPECT_EQ(result.background, c.background);
        EXPECT_EQ(meanwhile, 1);  // the caller's work is done all the same
        // Nothing was written anywhere.
        pollfd p[2] = {{pty.master, POLLIN, 0}, {fds[0], POLLIN, 0}};
        EXPECT_EQ(poll(p, 2, 0), 0);
        EXPECT_FALSE(pty.slaveHasInput());
        close(fds[0]);
        close(fds[1]);
    }
}

struct ChildResult {
    bool asked = false;
    bool replied = false;
    Rgb background;
};

// Runs the query in a child that leads its own session with the pseudo-terminal as its
// controlling terminal, so that it is the terminal's foreground group.
ChildResult queryInOwnSession(Pty& pty, const BackgroundEnvironment& environment,
                              std::chrono::milliseconds wait) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        ChildResult out;
        if (setsid() >= 0 && ioctl(pty.slave, TIOCSCTTY, 0) == 0) {
            const auto result = queryBackground(pty.slave, environment, {wait, wait});
            out = {result.asked, result.reply.has_value(), result.background};
        }
        [[maybe_unused]] const ssize_t n = write(fds[1], &out, sizeof out);
        _exit(0);
    }
    close(fds[1]);
    ChildResult out;
    if (child > 0) {
        [[maybe_unused]] const ssize_t n = read(fds[0], &out, sizeof out);
        waitpid(child, nullptr, 0);
    }
    close(fds[0]);
    return out;
}

TEST(QueryBackground, ForegroundTerminalIsAskedUnlessTermSaysNot) {
    struct Case {
        std::optional<std::string> term;
        bool answers;  // white, else silence
        bool asked;
        Rgb background;
    };
    // COLORFGBG says palette colour 7, which no answer and no default gives.
    constexpr Rgb kWhite{255, 255, 255};
    constexpr Rgb kFallback{0xc0, 0xc0, 0xc0};
    const Case cases[] = {
        {"xterm-256color", true, true, kWhite},
        {std::nullopt, true, true, kWhite},
        {"xterm", false, true, kFallback},  // silent
        {"screen", true, false, kFallback},
        {"screen.xterm-256color", true, false, kFallback},
        {"tmux-256color", true, false, kFallback},
        {"dumb", true, false, kFallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term.value_or("(unset)"));
        Pty pty;
        ASSERT_GE(pty.slave, 0);
        std::vector<Responder::Chunk> reply;
        if (c.answers) reply.push_back({0ms, "\x1b]11;rgb:ffff/ffff/ffff\x07\x1b[1;1R"});
        Responder responder(pty, reply);
        const ChildResult got = queryInOwnSession(pty, env(c.term, "0;7"), c.answers ? 10s : 200ms);
        const std::string request = responder.finish();
        EXPECT_EQ(got.asked, c.asked);
        EXPECT_EQ(got.replied, c.asked && c.answers);
        EXPECT_EQ(got.background, c.background);
        EXPECT_EQ(request, c.asked ? std::string(kBackgroundRequest) : std::string());
    }
}

}  // namespace
}  // namespace searchbox::style
