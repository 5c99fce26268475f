// A soak of bad input: the built program under a pseudo-terminal takes 30 seconds of random
// bytes (partial sequences, invalid UTF-8, lone ESCs, long pastes, mouse and focus reports) with
// window-size changes in between, and must then still quit on "q" with status 0, its peak memory
// within a bound and the terminal given back. Set SEARCHBOX_SOAK_SEED to replay a run and
// SEARCHBOX_SOAK_SECONDS to soak longer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "support/forked_run.h"
#include "support/pty_session.h"
#include "support/search_session.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

using test::PtySession;
using test::VtermScreen;

// Input is paced to this rate, so that even a paste start formed by chance, which holds back
// everything after it until the final end marker, keeps a known amount: at most 30 s of it.
constexpr std::size_t kBytesPerSecond = 192 * 1024;

// The peak resident memory allowed, in KiB. At rest the program takes about 3 MiB (most of it
// the C and C++ runtimes). The most the input can make it hold is one unfinished paste
// of all the paced input, under 6 MiB, which lives in the decoder's carried-over bytes (grown in
// steps, so up to twice that) and then once more as the pasted text: under 20 MiB on top.
// Measured: about 7 MiB after 30 s.
//
// AddressSanitizer keeps every freed block a while in a quarantine (limited to 16 MiB for the
// program here), puts red zones around every block and shadows all of it; with the program's
// many short-lived frames that comes to about 160 MiB after 30 s, so its bound is wider.
#if defined(__SANITIZE_ADDRESS__)
#define SEARCHBOX_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEARCHBOX_SOAK_ASAN 1
#endif
#endif
#ifdef SEARCHBOX_SOAK_ASAN
constexpr long kPeakKiB = 512 * 1024;
#else
constexpr long kPeakKiB = 64 * 1024;
#endif

// The program's ASAN_OPTIONS: those of the test, with a small quarantine.
std::string sanitizerOptions() {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    std::string options = inherited && *inherited ? std::string(inherited) + ":" : std::string();
    return "ASAN_OPTIONS=" + options + "quarantine_size_mb=16";
}

long environmentNumber(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}

class BadInput {
  public:
    explicit BadInput(std::uint64_t seed) : random_(seed) {}

    // The next piece of input. Never holds 0x03 or "q": either could end the run early.
    std::string next() {
        std::string piece;
        const int kind = number(0, 99);
        if (kind < 30) {
            piece = bytes(number(1, 300));
        } else if (kind < 45) {
            piece = partialSequence();
        } else if (kind < 55) {
            piece = invalidUtf8();
        } else if (kind < 63) {
            piece = "\x1b";
            if (number(0, 1)) piece += bytes(1);
        } else if (kind < 73) {
            piece = mouseReport();
        } else if (kind < 78) {
            piece = number(0, 1) ? "\x1b[I" : "\x1b[O";
        } else if (kind < 81) {
            // A long paste, up to 64 KiB, closed by its end marker.
            piece = "\x1b[200~" + bytes(number(0, 65536)) + "\x1b[201~";
        } else if (kind < 86) {
            // A long run of text without brackets: many full reads in a row.
            piece = std::string(static_cast<std::size_t>(number(256, 8192)),
                                static_cast<char>(number('a', 'p')));
        } else if (kind < 93) {
            static const char* const keys[] = {
                "\x1b[A", "\x1b[1;5C", "\x1bOH", "\x1b[3~", "\x7f", "\x1b\x7f", "\x01", "\x05",
                "\x0b",   "\x15",      "\x17",   "\x16",    "\r",   "\t",       " ",    "\x1b\x1b"};
            piece = keys[number(0, 15)];
        } else {
            piece = bytes(number(1, 8)) + "\x1b[" + bytes(number(0, 3));
        }
        std::string clean;
        for (const char byte : piece)
            if (byte != '\x03' && byte != 'q') clean += byte;
        return clean;
    }

    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  private:
    std::string bytes(int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += static_cast<char>(number(0, 255));
        return out;
    }
    // A known sequence cut short, sometimes followed by something that does not belong.
    std::string partialSequence() {
        static const std::string sequences[] = {
            "\x1b[1;5C", "\x1b[3;3~", "\x1b[<0;12;5M", "\x1b[M !!",  "\x1bOP",   "\x1b[15~",
            "\x1b[1;6H", "\x1b[200~", "\x1b[201~",     "\x1b[24;2~", "\x1b]11;", "\x1b[?2004h"};
        const std::string& whole = sequences[number(0, 11)];
        std::string cut = whole.substr(
            0, static_cast<std::size_t>(number(1, static_cast<int>(whole.size()) - 1)));
        if (number(0, 1)) cut += bytes(number(1, 4));
        return cut;
    }
    std::string invalidUtf8() {
        static const std::string pieces[] = {
            "\xc3",     "\xe2\x82",     "\xf0\x9f\x98", "\xff",
            "\xfe",     "\xc0\xaf",     "\xed\xa0\x80", "\xf4\x90\x80\x80",
            "\x80\x80", "\xef\xbf\xbd", "\xe9\x9b\xbb", "e\xcc\x81"};
        return pieces[number(0, 11)] + (number(0, 1) ? bytes(number(0, 3)) : std::string());
    }
    std::string mouseReport() {
        if (number(0, 1)) return "\x1b[M" + bytes(3);
        return "\x1b[<" + std::to_string(number(0, 100)) + ";" + std::to_string(number(0, 999)) +
               ";" + std::to_string(number(0, 999)) + (number(0, 1) ? "M" : "m");
    }

    std::mt19937_64 random_;
};

TEST(Soak, ThirtySecondsOfBadInputThenQuitCleanly) {
    const auto seed = static_cast<std::uint64_t>(
        environmentNumber("SEARCHBOX_SOAK_SEED", static_cast<long>(std::random_device{}() >> 1)));
    const long seconds = environmentNumber("SEARCHBOX_SOAK_SECONDS", 30);
    SCOPED_TRACE("SEARCHBOX_SOAK_SEED=" + std::to_string(seed));

    // No colour probe, and no clipboard program to start on every Ctrl+V.
    VtermScreen screen(test::kColumns, test::kRows);
    auto session =
        test::startShown(test::quietOptions({"PATH=/nonexistent", sanitizerOptions()}), screen);
    ASSERT_NE(session, nullptr);

    BadInput input(seed);
    const auto start = PtySession::Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    std::size_t sent = 0;
    long pieces = 0;
    while (PtySession::Clock::now() < end) {
        const double elapsed =
            std::chrono::duration<double>(PtySession::Clock::now() - start).count();
        if (static_cast<double>(sent) > elapsed * kBytesPerSecond) {
            session->readFor(std::chrono::milliseconds(5));
        } else {
            const std::string piece = input.next();
            session->write(piece);
            sent += piece.size();
            ++pieces;
            if (input.number(0, 99) < 3) session->resize(input.number(0, 250), input.number(0, 80));
            session->readFor(std::chrono::milliseconds(1));
        }
        if ((pieces & 63) == 0) {
            const auto early = session->waitExit(std::chrono::milliseconds(0));
            ASSERT_FALSE(early) << "ended early after " << pieces << " pieces: exited "
                                << early->exited << " code " << early->code << " signal "
                                << early->signal;
        }
    }
    session->resize(80, 24);
    // Closes a paste that random bytes may have opened.
    session->write("\x1b[201~");
    session->readFor(std::chrono::milliseconds(500));
    const long peak = test::peakResidentKiB(session->pid()).value_or(-1);
    const std::size_t mark = session->output().size();
    session->write("q");
    // Every message costs an Update and a View, and a slow build (a sanitizer's, a loaded
    // machine) may still be working through what the reader took in: patience, not a hang.
    const auto quitAt = PtySession::Clock::now();
    const auto status = session->waitExit(std::chrono::seconds(150));
    const double quitSeconds =
        std::chrono::duration<double>(PtySession::Clock::now() - quitAt).count();
    ASSERT_TRUE(status) << "no end on q after " << pieces << " pieces, " << sent << " bytes";
    EXPECT_TRUE(test::endedAndGaveBack(*session));
    EXPECT_NE(session->output().find(test::kEndSequences, mark), std::string::npos);
    EXPECT_GT(peak, 0);
    EXPECT_LE(peak, kPeakKiB) << "peak resident memory in KiB";
    std::printf("soak: %ld pieces, %zu bytes, peak resident %ld KiB, ended %.1f s after q\n",
                pieces, sent, peak, quitSeconds);
}

}  // namespace
}  // namespace searchbox
