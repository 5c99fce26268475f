// The key decoder on long input in 256-byte reads: unbracketed text that keeps the run open over
// many full reads, and one bracketed paste whose end marker comes last. Both must cost the same
// per byte at every size (the scan resumes where it stopped), and plain ASCII text must decode
// at 300 MB/s or more.
#include <benchmark/benchmark.h>

#include <string>

#include "terminal/key_decoder.h"

namespace {

using sb::terminal::KeyDecoder;
using sb::terminal::kReadSize;
using sb::terminal::Msg;

std::string asciiText(std::size_t size) {
    std::string text(size, 'a');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('!' + i % 94);
    return text;
}

void decodeInReads(benchmark::State& state, const std::string& input) {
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
