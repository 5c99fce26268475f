// Text cell width over the kinds of row the screen paints: plain ASCII (which must never reach
// the Unicode tables), CJK, rows full of SGR sequences, and emoji ZWJ sequences.
#include <benchmark/benchmark.h>

#include <string>

#include "searchbox/text/cell_width.h"

namespace {

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

void measure(benchmark::State& state, const std::string& row) {
    for (auto _ : state) benchmark::DoNotOptimize(searchbox::text::textCellWidth(row));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(row.size()));
}

void asciiRow(benchmark::State& state) {
    measure(state, repeat("The quick brown fox jumps over the lazy dog. ", 5).substr(0, 200));
}

void cjkRow(benchmark::State& state) {
    measure(state, repeat("\u691C\u7D22\u6587\u5B57", 20));
}

void sgrRow(benchmark::State& state) {
    measure(state, repeat("\x1b[38;2;255;95;135m\x1b[1ma\x1b[0m", 40));
}

void emojiZwjRow(benchmark::State& state) {
    measure(state, repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"
                          "\U0001F3F3\uFE0F\u200D\U0001F308",
                          10));
}

BENCHMARK(asciiRow);
BENCHMARK(cjkRow);
BENCHMARK(sgrRow);
BENCHMARK(emojiZwjRow);

}  // namespace
