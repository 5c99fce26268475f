// The key decoder on long input in 256-byte reads: unbracketed text that keeps the run open over
// many full reads, and one bracketed paste whose end marker comes last. Both must cost the same
// per byte at every size (the scan resumes where it stopped), and plain ASCII text must decode
// at 300 MB/s or more.
//
// At 16 MiB the memory of the message is fresh from the system on every iteration (glibc maps
// blocks that large afresh and unmaps them on free), so the kernel's page faults, shown as
// faults/MiB, add about 1 ns a byte there; with huge pages for malloc
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=1) the decoding itself shows flat.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

#include "terminal/input/key_decoder.h"

namespace {

using sb::terminal::KeyDecoder;
using sb::terminal::kReadSize;
using sb::terminal::Msg;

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

void decodeInReads(benchmark::State& state, const std::string& input) {
    const long faultsBefore = minorPageFaults();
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
