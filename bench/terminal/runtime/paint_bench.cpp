// One key press as the runner handles it: Update, View and the paint of the new frame against
// the rows painted last time, at 80x24, at 400x200 and in the largest window a terminal reports.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process_settings.h"
#include "search_screen.h"
#include "searchbox/core/window_size.h"
#include "searchbox/input/key_event.h"
#include "searchbox/style/colour_from_environment.h"
#include "terminal/runtime/painter.h"

namespace {

using searchbox::core::Msg;
using searchbox::core::WindowSizeMsg;
using searchbox::input::KeyEvent;
using searchbox::input::KeyKind;

// The screen at the colour level the program would find on this standard output.
searchbox::model startingModel() {
    searchbox::Settings settings;
    settings.colourLevel = searchbox::style::colourLevelFromEnvironment(STDOUT_FILENO);
    return searchbox::initialModel(settings);
}

void keyPress(benchmark::State& state) {
    const WindowSizeMsg size{state.range(0), state.range(1)};
    searchbox::model model = startingModel();
    model = model.Update(Msg(size)).first;
    std::vector<std::string> rows =
        searchbox::runtime::paintFrame({}, model.View(), size, true).rows;
    // Typing and erasing one letter keeps the value, and so each paint, the same size.
    const Msg keys[] = {Msg(KeyEvent{KeyKind::Text, "a", false, false}),
                        Msg(KeyEvent{KeyKind::Backspace, "", false, false})};
    std::size_t bytes = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        model = model.Update(keys[i++ % 2]).first;
        const std::string frame = model.View();
        searchbox::runtime::Paint paint = searchbox::runtime::paintFrame(rows, frame, size, false);
        bytes += paint.bytes.size();
        rows = std::move(paint.rows);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes/paint"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(keyPress)
    ->Args({80, 24})
    ->Args({400, 200})
    ->Args({65535, 65535})
    ->Unit(benchmark::kMicrosecond);

// The paint alone: the frames before and after one key, painted in turn.
void paintAfterKey(benchmark::State& state) {
    const WindowSizeMsg size{state.range(0), state.range(1)};
    const searchbox::model empty = startingModel().Update(Msg(size)).first;
    const searchbox::model typed =
        empty.Update(Msg(KeyEvent{KeyKind::Text, "a", false, false})).first;
    const std::string frames[] = {typed.View(), empty.View()};
    std::vector<std::string> rows = searchbox::runtime::paintFrame({}, frames[1], size, true).rows;
    std::size_t i = 0;
    for (auto _ : state) {
        searchbox::runtime::Paint paint =
            searchbox::runtime::paintFrame(rows, frames[i++ % 2], size, false);
        rows = std::move(paint.rows);
        benchmark::DoNotOptimize(paint.bytes);
    }
}
BENCHMARK(paintAfterKey)
    ->Args({80, 24})
    ->Args({400, 200})
    ->Args({65535, 65535})
    ->Unit(benchmark::kMicrosecond);

// A full repaint, as after a window-size event.
void fullRepaint(benchmark::State& state) {
    const WindowSizeMsg size{state.range(0), state.range(1)};
    const searchbox::model model = startingModel().Update(Msg(size)).first;
    const std::string frame = model.View();
    for (auto _ : state) {
        benchmark::DoNotOptimize(searchbox::runtime::paintFrame({}, frame, size, true));
    }
}
BENCHMARK(fullRepaint)
    ->Args({80, 24})
    ->Args({400, 200})
    ->Args({65535, 65535})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
