/*
 * Waits on a descriptor for the terminal's cursor position report and keeps the input that arrives
 * around it. readCursorAnswer polls and reads in a loop, and each chunk goes to CursorReportScan,
 * which gathers the chunks in one buffer and tries parseReport at each ESC. A report split over
 * several reads is parsed again from its ESC when more bytes come.
 */
#include "terminal/runtime/cursor_report.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace searchbox::runtime {
namespace {

// Report parameters are at most a few digits; anything longer is not a report.
constexpr std::size_t kMostDigits = 6;

enum class Verdict { Report, NeedMore, NotReport };

// At `at`, ESC [ digits ; digits R.
Verdict parseReport(std::string_view bytes, std::size_t at, CursorPosition& position,
                    std::size_t& size) {
    std::size_t i = at;
    // Report here means only that this one character fits.
    auto need = [&](char c) -> Verdict {
        if (i >= bytes.size()) return Verdict::NeedMore;
        return bytes[i] == c ? Verdict::Report : Verdict::NotReport;
    };
    for (char c : {'\x1b', '['}) {
        if (Verdict v = need(c); v != Verdict::Report) return v;
        ++i;
    }
    std::int64_t numbers[2] = {0, 0};
    for (int n = 0; n < 2; ++n) {
        std::size_t digits = 0;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
            // The limit keeps a number at 999999 or less and stops an endless run of digits from
            // asking for more forever.
            if (++digits > kMostDigits) return Verdict::NotReport;
            numbers[n] = numbers[n] * 10 + (bytes[i] - '0');
            ++i;
        }
        // Tested before the digit count, so bytes that end right after ESC [ or the semicolon
        // still wait for more.
        if (i >= bytes.size()) return Verdict::NeedMore;
        if (digits == 0) return Verdict::NotReport;
        if (Verdict v = need(n == 0 ? ';' : 'R'); v != Verdict::Report) return v;
        ++i;
    }
    position = {numbers[0], numbers[1]};
    size = i - at;
    return Verdict::Report;
}

}  // namespace

bool CursorReportScan::feed(std::string_view bytes) {
    read_.append(bytes);
    // After the first report bytes are only appended, so reportAt_ stays valid.
    if (!position_) scan();
    return position_.has_value();
}

void CursorReportScan::scan() {
    for (std::size_t at = read_.find('\x1b', scanFrom_); at != std::string::npos;
         at = read_.find('\x1b', at + 1)) {
        CursorPosition position;
        std::size_t size = 0;
        const Verdict verdict = parseReport(read_, at, position, size);
        if (verdict == Verdict::NeedMore) {
            scanFrom_ = at;  // the rest of it may come with the next read
            return;
        }
        if (verdict == Verdict::Report) {
            position_ = position;
            reportAt_ = at;
            reportSize_ = size;
            return;
        }
    }
    scanFrom_ = read_.size();
}

// With "ab", ESC, "[12;40Rc" read, the report starts at 2 with size 8, leaving "abc".
std::string CursorReportScan::typed() const {
    if (!position_) return read_;
    return read_.substr(0, reportAt_) + read_.substr(reportAt_ + reportSize_);
}

CursorAnswer readCursorAnswer(int inputFd, std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    CursorReportScan scan;
    char buffer[256];
    for (;;) {
        // Set anew for each read, so patience limits the silence between reads, not the whole
        // wait.
        const Clock::time_point deadline = Clock::now() + patience;
        pollfd fd = {inputFd, POLLIN, 0};
        int ready = 0;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // A negative timeout would make poll wait without limit.
            ready = ::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready >= 0 || errno != EINTR) break;
        }
        if (ready <= 0) break;
        const ssize_t got = ::read(inputFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (scan.feed(std::string_view(buffer, static_cast<std::size_t>(got)))) break;
    }
    return {scan.position(), scan.typed()};
}

}  // namespace searchbox::runtime
