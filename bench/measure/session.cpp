/*
 * Runs one program under a pseudo-terminal and times its reactions. The constructor spawns it and
 * makes the master non-blocking; from then on poll does the waiting and readAvailable the reading.
 * Each chunk read is first searched for terminal queries, then added to seen_ both raw and with
 * escape sequences removed, which is what the matchers look at. To time a change, call mark, write
 * the input, then waitFor; ok must hold before any of these.
 */
#include "measure/session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace searchbox::measure {
namespace {

constexpr std::string_view kBackgroundQuery = "\x1b]11;?";
// Colour and cursor position go out together, so a CSI 6n sent right behind the background query
// is answered too.
constexpr std::string_view kBackgroundReply = "\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[1;1R";
constexpr std::string_view kPositionRequest = "\x1b[6n";
constexpr std::string_view kPositionReply = "\x1b[1;1R";
// Output kept for matching: markers are short, so an older part of a flood is dropped.
constexpr std::size_t kKeepLimit = 256 * 1024;
constexpr std::size_t kKeepTail = 16 * 1024;

}  // namespace

Session::Session(const Program& program, int rows, int columns) {
    test::PtyOptions options;
    options.columns = columns;
    options.rows = rows;
    options.environment = {"TERM=xterm-256color", "CI",        "NO_COLOR",     "CLICOLOR",
                           "CLICOLOR_FORCE",      "COLORTERM", "TERM_PROGRAM", "TMUX",
                           "FZF_DEFAULT_OPTS"};
    if (program.stdinFromDevNull) options.stdinFile = "/dev/null";
    // A named file wins over /dev/null when a program sets both.
    if (!program.stdinFile.empty()) options.stdinFile = program.stdinFile;
    positionAsked_ = !program.asksPosition;  // nothing to answer otherwise
    // Answered here, once, by the read that sees the request.
    options.answerQueries = false;
    // A parent that reads the clock itself once the child runs starts it late whenever the
    // child keeps the CPU they share; the session finds the file along PATH beforehand, so that
    // every program's clock starts at the execve of its own file.
    options.stampExec = true;
    pty_ = test::PtySession::spawn(program.argv, options);
    // readAvailable reads until read gives nothing more; on a blocking master that last read would
    // hang past every deadline.
    if (pty_) ::fcntl(master(), F_SETFL, ::fcntl(master(), F_GETFL) | O_NONBLOCK);
}

// The parser state in text_ stays, so an escape sequence cut in two by the mark is still removed
// whole.
void Session::mark() {
    seen_.raw.clear();
    seen_.text.clear();
}

std::optional<Clock::time_point> Session::waitFor(const Matcher& matcher,
                                                  Clock::time_point deadline) {
    // Output read earlier can satisfy the matcher at once, and the time returned is then that of
    // this call; hence the mark before a timed write.
    if (matcher(seen_)) return Clock::now();
    while (true) {
        const auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        const short got = pollOnce(POLLIN, deadline);
        if (got < 0) return std::nullopt;
        if (got == 0) continue;
        if (readAvailable() && matcher(seen_)) return Clock::now();
        // A hang-up alone does not end the wait: the child must also have ended.
        if (got & (POLLHUP | POLLERR) && !alive()) return std::nullopt;
    }
}

void Session::drainUntil(Clock::time_point until) {
    while (Clock::now() < until) {
        const short got = pollOnce(POLLIN, until);
        if (got < 0) return;
        // After a hang-up poll returns at once, so staying here with nothing left to read would
        // spin until the given time.
        if (got > 0 && !readAvailable() && (got & (POLLHUP | POLLERR))) return;
    }
}

bool Session::writeAll(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (Clock::now() >= deadline) return false;
        const short got = pollOnce(POLLIN | POLLOUT, deadline);
        if (got < 0) return false;
        // Reading comes first: a child blocked on its own full output would stop taking input, and
        // the write would stall.
        if (got & POLLIN) readAvailable();
        if (got & POLLOUT) {
            const ssize_t n =
                write(master(), bytes.data(), std::min<std::size_t>(bytes.size(), 65536));
            if (n > 0)
                bytes.remove_prefix(static_cast<std::size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
        }
        if (got & (POLLHUP | POLLERR)) return false;
    }
    return true;
}

short Session::pollOnce(short events, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd fd{master(), events, 0};
    // The cast cuts fractions: 0.4 ms left becomes 0, and the added 1 keeps poll from spinning.
    // Waits are capped at 1000 ms, so 0 can come before the deadline and callers loop.
    const int r = poll(&fd, 1, static_cast<int>(std::clamp<long long>(left + 1, 0, 1000)));
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    return fd.revents;
}

bool Session::readAvailable() {
    bool any = false;
    char buffer[65536];
    while (true) {
        const ssize_t n = read(master(), buffer, sizeof buffer);
        if (n <= 0) break;
        any = true;
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        // Answered before the matching work, so that the program's wait for its reply stays short.
        answerQuery(chunk);
        seen_.raw.append(chunk);
        text_.feed(chunk, seen_.text);
        trim(seen_.raw);
        trim(seen_.text);
    }
    return any;
}

void Session::answerQuery(std::string_view chunk) {
    if (answered_ && positionAsked_) return;
    // Gathers chunks because a query may be split between two reads.
    queryWindow_.append(chunk);
    // A program drawn inline asks for the cursor's row alone: it stands on the top row.
    if (!positionAsked_ && queryWindow_.find(kPositionRequest) != std::string::npos) {
        (void)!write(master(), kPositionReply.data(), kPositionReply.size());
        positionAsked_ = true;
        queryWindow_.clear();
        return;
    }
    if (answered_) return;
    if (queryWindow_.find(kBackgroundQuery) != std::string::npos) {
        (void)!write(master(), kBackgroundReply.data(), kBackgroundReply.size());
        answered_ = true;
        queryWindow_.clear();
    } else if (queryWindow_.size() > 64) {
        // Keeps the last 6 bytes, the query's length, so one begun at the end of this chunk is
        // still found: a window of 70 bytes drops its first 64.
        queryWindow_.erase(0, queryWindow_.size() - kBackgroundQuery.size());
    }
}

void Session::trim(std::string& s) {
    // Cutting far below the limit makes the erase rare: it comes again only after another 240 KiB.
    if (s.size() > kKeepLimit) s.erase(0, s.size() - kKeepTail);
}

// On failure `startMs` is left as it was.
std::unique_ptr<Session> startSession(const Program& program, int rows, int columns,
                                      std::optional<double>* startMs) {
    auto session = std::make_unique<Session>(program, rows, columns);
    if (!session->ok()) return nullptr;
    const auto shown = session->waitFor(program.firstFrame, Clock::now() + kStartPatience);
    if (!shown) return nullptr;
    if (startMs) *startMs = msBetween(session->execed(), *shown);
    return session;
}

}  // namespace searchbox::measure
