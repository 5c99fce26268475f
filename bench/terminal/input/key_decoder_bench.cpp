// The key decoder on long input in 256-byte reads: unbracketed text that keeps the run open over
// many full reads, and one bracketed paste whose end marker comes last. Both must cost the same
// per byte at every size (the scan resumes where it stopped), and plain ASCII text must decode
// at 300 MB/s or more.
//
// At 16 MiB the carried-over bytes live in memory the decoder maps for them, fresh from the system
// on every iteration, so the kernel's page faults (faults/MiB) are part of the cost: one per 4 KiB
// page adds about 1 ns a byte; with huge pages (transparent huge pages set to "madvise" or
// "always") there is one per 2 MiB and the cost per byte stays that of the smaller sizes.
//
// held/byte is the peak resident memory while decoding, above what was resident before (freed
// heap memory given back first), per byte of input. At 16 MiB it is about 1.3: the text once, its
// last huge page whole and the string it began in (one string grown to the end would hold 2.3, the
// bytes twice at its last step). At 64 KiB and 1 MiB it is the string's growth, which is cheap.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "searchbox/input/key_decoder.h"

namespace {

using searchbox::core::Msg;
using searchbox::input::KeyDecoder;
using searchbox::input::kReadSize;

std::string asciiText(std::size_t size) {
    std::string text(size, 'a');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('!' + i % 94);
    return text;
}

long minorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A field of /proc/self/status in KiB (VmRSS, VmHWM), or -1.
long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Starts the peak resident memory (VmHWM) afresh from what is resident now, after giving back
// the heap memory that earlier runs freed: reused, it would not show in the peak.
bool resetPeakMemory() {
    ::malloc_trim(0);
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

void decodeInReads(benchmark::State& state, const std::string& input) {
    const long faultsBefore = minorPageFaults();
    const bool peakKnown = resetPeakMemory();
    const long residentBefore = statusKiB("VmRSS");
    for (auto _ : state) {
        KeyDecoder decoder;
        std::size_t messages = 0;
        const auto deliver = [&messages](Msg&& msg) {
            benchmark::DoNotOptimize(msg);
            ++messages;
            return true;
        };
        for (std::size_t pos = 0; pos < input.size(); pos += kReadSize) {
            const std::string_view read = std::string_view(input).substr(pos, kReadSize);
            decoder.feed(read, read.size() == kReadSize, deliver);
        }
        decoder.feed("\r", false, deliver);  // a short read ends the run
        if (messages != 2) state.SkipWithError("expected one event and enter");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
    state.counters["faults/MiB"] = static_cast<double>(minorPageFaults() - faultsBefore) /
                                   static_cast<double>(state.iterations()) /
                                   (static_cast<double>(input.size()) / (1 << 20));
    if (peakKnown && residentBefore > 0) {
        state.counters["held/byte"] = static_cast<double>(statusKiB("VmHWM") - residentBefore) *
                                      1024.0 / static_cast<double>(input.size());
    }
    state.counters["ns/byte"] = benchmark::Counter(
        static_cast<double>(input.size()) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_UnbracketedText(benchmark::State& state) {
    decodeInReads(state, asciiText(static_cast<std::size_t>(state.range(0))));
}

void BM_BracketedPaste(benchmark::State& state) {
    decodeInReads(state,
                  "\x1b[200~" + asciiText(static_cast<std::size_t>(state.range(0))) + "\x1b[201~");
}

BENCHMARK(BM_UnbracketedText)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BracketedPaste)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
