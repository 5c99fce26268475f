// What one message costs the loop for a picker holding 1,000,000 lines, in both shapes of model:
// a value model copies all its lines on every message (a Down key, a blink tick), a model
// changed in place touches only its cursor. Each message is Update and View through the host the
// runner drives, as the loop calls them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "searchbox/core/command.h"
#include "searchbox/core/message.h"
#include "searchbox/runtime/runner.h"

namespace {

using searchbox::core::Cmd;
using searchbox::core::Msg;
using searchbox::core::msgAs;

constexpr std::size_t kLines = 1000000;
constexpr std::size_t kShown = 20;

struct Down {};
struct BlinkTick {};

// Lines long enough to live on the heap, as read from a file or a pipe; made for each model, so
// that a process's peak memory is the model's own (run one benchmark alone under
// /usr/bin/time to read it).
std::vector<std::string> sampleLines() {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (std::size_t i = 0; i < kLines; ++i)
        lines.push_back("src/some/directory/file_" + std::to_string(i) + ".cpp");
    return lines;
}

// What both shapes hold and draw: the lines by value, a cursor and the cursor's blink.
struct Picker {
    std::vector<std::string> lines;
    std::size_t cursor = 0;
    bool cursorShown = true;

    void handle(const Msg& msg) {
        if (msgAs<Down>(msg) && cursor + 1 < lines.size()) ++cursor;
        if (msgAs<BlinkTick>(msg)) cursorShown = !cursorShown;
    }
    std::string View() const {
        std::string frame;
        const std::size_t first = cursor < kShown ? 0 : cursor - kShown + 1;
        for (std::size_t i = first; i < first + kShown && i < lines.size(); ++i) {
            frame += i == cursor && cursorShown ? "> " : "  ";
            frame += lines[i];
            frame += '\n';
        }
        return frame;
    }
};

struct ValuePicker : Picker {
    Cmd Init() const { return {}; }
    std::pair<ValuePicker, Cmd> Update(const Msg& msg) const {
        ValuePicker next = *this;
        next.handle(msg);
        return {std::move(next), Cmd{}};
    }
};

struct InPlacePicker : Picker {
    Cmd Init() { return {}; }
    Cmd Update(const Msg& msg) {
        handle(msg);
        return {};
    }
};

template <class Model>
void oneMessage(benchmark::State& state, const Msg& msg) {
    Model start;
    start.lines = sampleLines();
    searchbox::runtime::detail::HostOf<Model> host(std::move(start));
    for (auto _ : state) {
        Cmd command = host.update(msg);
        std::string frame = host.view();
        benchmark::DoNotOptimize(command);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}

void valueDownKey(benchmark::State& state) {
    oneMessage<ValuePicker>(state, Msg(Down{}));
}
void inPlaceDownKey(benchmark::State& state) {
    oneMessage<InPlacePicker>(state, Msg(Down{}));
}
void valueBlinkTick(benchmark::State& state) {
    oneMessage<ValuePicker>(state, Msg(BlinkTick{}));
}
void inPlaceBlinkTick(benchmark::State& state) {
    oneMessage<InPlacePicker>(state, Msg(BlinkTick{}));
}

BENCHMARK(valueDownKey)->Unit(benchmark::kMillisecond);
BENCHMARK(inPlaceDownKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(valueBlinkTick)->Unit(benchmark::kMillisecond);
BENCHMARK(inPlaceBlinkTick)->Unit(benchmark::kMicrosecond);

}  // namespace
