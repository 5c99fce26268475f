// Large pastes: one typed character, then a paste written whole, then Ctrl+U; the time until the
// emptied line is shown, from the paste's end and from its start, and the memory it took. The
// 8 MiB paste is held against dd reading the same bytes 256 at a time, the read size of the
// program's input.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "measure/proc_readings.h"
#include "measure/sections.h"
#include "measure/session.h"

namespace searchbox::measure {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// A character, then a paste written whole, then Ctrl+U: the time from the end of the paste (and
// from its start) until the emptied line is shown, and the peak memory afterwards.
struct PasteFigures {
    Figure afterWritten, fromStart, peakKiB, extraBytesPerByte;
};

constexpr milliseconds kPasteWritePatience{60000};
constexpr milliseconds kPasteShowPatience{30000};

PasteFigures measurePaste(const Program& program, const std::string& body, bool bracketed) {
    PasteFigures f;
    auto fail = [&f](const std::string& note) {
        f.afterWritten = f.fromStart = f.peakKiB = f.extraBytesPerByte = {std::nullopt, note};
        return f;
    };
    if (bracketed && !program.takesBracketedPaste) return fail("n/a");
    auto session = startSession(program);
    if (!session) return fail("no first frame");
    session->drainUntil(Clock::now() + kSettle);
    // A character first, so that the emptied line differs from what is on the screen: a
    // paste and Ctrl+U painted in one go would otherwise give back the painted frame, which is
    // rightly not painted again.
    session->mark();
    if (!session->writeAll("z", Clock::now() + kKeyPatience) ||
        !session->waitFor(program.typed('z'), Clock::now() + kKeyPatience))
        return fail("first key never shown");
    session->drainUntil(Clock::now() + kSettle);
    const long baseKiB = vmHwmKiB(session->pid());
    const auto start = Clock::now();
    const bool written =
        (!bracketed || session->writeAll("\x1b[200~", start + kPasteWritePatience)) &&
        session->writeAll(body, start + kPasteWritePatience) &&
        (!bracketed || session->writeAll("\x1b[201~", start + kPasteWritePatience));
    if (!written) return fail(session->alive() ? timeoutNote(kPasteWritePatience).note : "ended");
    const auto end = Clock::now();
    session->drainNow();
    session->mark();
    if (!session->writeAll("\x15", end + kPasteShowPatience)) return fail("ended");
    const auto shown = session->waitFor(program.cleared, end + kPasteShowPatience);
    if (!shown) return fail(session->alive() ? timeoutNote(kPasteShowPatience).note : "ended");
    std::fprintf(stderr, "  %s: %zu bytes written in %.1f ms, key shown %.1f ms later\n",
                 program.name.c_str(), body.size(), msBetween(start, end), msBetween(end, *shown));
    f.afterWritten = {msBetween(end, *shown), ""};
    f.fromStart = {msBetween(start, *shown), ""};
    const long peak = vmHwmKiB(session->pid());
    if (peak > 0) {
        f.peakKiB = {static_cast<double>(peak), ""};
        f.extraBytesPerByte = {
            static_cast<double>(peak - baseKiB) * 1024.0 / static_cast<double>(body.size()), ""};
    }
    return f;
}

// The floor that reads of at most 256 bytes set on this machine: the same bytes written to a
// program that only reads them, 256 bytes at a time, under a pseudo-terminal in raw mode.
Figure measureReadFloor(const std::string& body) {
    Program reader;
    reader.name = "dd";
    reader.argv = {"sh", "-c",
                   "stty raw -echo && echo ready && exec dd bs=256 of=/dev/null status=none"};
    Session session(reader, kRows, kColumns);
    if (!session.ok() || !session.waitFor(textHas("ready"), Clock::now() + kStartPatience))
        return {std::nullopt, "dd did not start"};
    session.drainUntil(Clock::now() + milliseconds(50));
    const auto start = Clock::now();
    if (!session.writeAll(body, start + kPasteWritePatience))
        return timeoutNote(kPasteWritePatience);
    return {msBetween(start, Clock::now()), ""};
}

// Pasted text: printable, no line breaks (Enter would accept in fzf and dialog), no q.
std::string pasteBody(std::size_t size) {
    const std::string pattern = "the pasted text runs on without a line break, ";
    std::string body;
    body.reserve(size);
    while (body.size() < size) body += pattern;
    body.resize(size);
    return body;
}

}  // namespace

std::vector<Row> pasteRows(const Plan& plan) {
    std::vector<Row> rows;
    struct PasteCase {
        std::string label;
        std::size_t size;
        bool bracketed;
    };
    const std::size_t big = plan.quick ? 16 * kMiB : 64 * kMiB;
    const std::vector<PasteCase> cases = {
        {"4 MiB bracketed paste", 4 * kMiB, true},
        {"4 MiB unbracketed text", 4 * kMiB, false},
        {"8 MiB bracketed paste", 8 * kMiB, true},
        {std::to_string(big / kMiB) + " MiB bracketed paste", big, true}};
    std::vector<std::vector<PasteFigures>> results(cases.size());
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const std::string body = pasteBody(cases[c].size);
        for (const Program& p : plan.programs) {
            progress(cases[c].label + " into " + p.name);
            std::vector<PasteFigures> all;
            // A program that could not take a smaller paste in time is not given a larger one.
            bool skip = false;
            for (std::size_t earlier = 0; earlier < c; ++earlier) {
                const PasteFigures& e = results[earlier][&p - plan.programs.data()];
                if (cases[earlier].bracketed == cases[c].bracketed && !e.fromStart.value &&
                    e.fromStart.note.rfind("timeout", 0) == 0)
                    skip = true;
            }
            if (skip) {
                const Figure s{std::nullopt, "skipped (smaller paste timed out)"};
                results[c].push_back({s, s, s, s});
                continue;
            }
            const int n = cases[c].size >= 64 * kMiB ? 1 : plan.runs;
            for (int i = 0; i < n; ++i) {
                all.push_back(measurePaste(p, body, cases[c].bracketed));
                if (!all.back().fromStart.value) break;  // a timed-out run is not repeated
            }
            std::vector<Figure> a, b, m, x;
            for (const PasteFigures& f : all) {
                a.push_back(f.afterWritten);
                b.push_back(f.fromStart);
                m.push_back(f.peakKiB);
                x.push_back(f.extraBytesPerByte);
            }
            results[c].push_back({medianOf(a), medianOf(b), medianOf(m), medianOf(x)});
        }
    }
    using FigureOfPaste = Figure PasteFigures::*;
    auto column = [&](std::size_t c, FigureOfPaste field) {
        std::vector<Figure> v;
        for (const PasteFigures& f : results[c]) v.push_back(f.*field);
        return v;
    };
    rows.push_back({cases[0].label + ": key shown after the paste was written", "ms",
                    column(0, &PasteFigures::afterWritten), "", nullptr});
    rows.push_back({cases[0].label + ": start of paste to key shown", "ms",
                    column(0, &PasteFigures::fromStart), "", nullptr});
    rows.push_back({cases[1].label + ": key shown after the text was written", "ms",
                    column(1, &PasteFigures::afterWritten), "", nullptr});
    // A program that reads slowly has taken most of the text by the time it is written.
    rows.push_back({cases[1].label + ": start of text to key shown", "ms",
                    column(1, &PasteFigures::fromStart), "", nullptr});
    {
        // The program reads its input 256 bytes at a time: the same bytes read so by a
        // program that does nothing with them are the floor, and the paste's own work may add
        // a tenth to it. The key after the paste is shown at the next tick of the repaint grid,
        // up to one period later, as the keystroke goals allow: on a fast machine a tenth of
        // the floor is less than that wait alone.
        progress("the 256-byte read floor");
        const std::string body = pasteBody(cases[2].size);
        std::vector<Figure> all;
        for (int i = 0; i < plan.runs; ++i) all.push_back(measureReadFloor(body));
        const Figure floor = medianOf(all);
        Row absorbed{cases[2].label + " absorbed: start of paste to key shown", "ms",
                     column(2, &PasteFigures::fromStart), "", nullptr};
        setGoal(absorbed,
                floor.value ? std::optional(1.1 * *floor.value + kPeriodMs) : std::nullopt,
                "1.1 x floor + period " + fixed(kPeriodMs), floor.note);
        rows.push_back(absorbed);
        rows.push_back(floorRow("the same 8 MiB read by dd, 256 bytes a read", "ms", floor,
                                plan.programs.size()));
    }
    rows.push_back({cases[3].label + ": peak memory (VmHWM)", "MiB",
                    [&] {
                        std::vector<Figure> v = column(3, &PasteFigures::peakKiB);
                        for (Figure& f : v) f = kibToMib(f);
                        return v;
                    }(),
                    "", nullptr});
    rows.push_back({cases[3].label + ": peak memory added per pasted byte", "B/B",
                    column(3, &PasteFigures::extraBytesPerByte), "<= 3 (budget)",
                    [](double v) { return v <= 3; }});
    return rows;
}

}  // namespace searchbox::measure
