// Messages a second through the loop's per-message path with the real search screen: a reader
// thread decodes a flood in 256-byte reads and hands each read's messages over as the input
// reader does; the loop takes them turn by turn as the runner does (timers and paints looked at,
// Update, the command kept, View, the frame stored with the repaint timer, which paints at 60 Hz
// to /dev/null). A flood of "a " (one text key event per word, as a terminal without bracketed
// paste, tmux send-keys or a macro sends) must go through at 1 million messages a second or more.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process_settings.h"
#include "search_screen.h"
#include "searchbox/core/is_terminal.h"
#include "searchbox/core/timer.h"
#include "searchbox/core/window_size.h"
#include "searchbox/field/text_input.h"
#include "searchbox/input/key_decoder.h"
#include "searchbox/input/key_event.h"
#include "searchbox/style/colour_from_environment.h"
#include "searchbox/style/colour_level.h"
#include "terminal/core/runner_commands.h"
#include "terminal/runtime/clock_bound.h"
#include "terminal/runtime/delayed_commands.h"
#include "terminal/runtime/inbox.h"
#include "terminal/runtime/repaint_timer.h"
#include "terminal/runtime/terminal_output.h"

namespace {

using searchbox::core::BatchCommand;
using searchbox::core::BatchMsg;
using searchbox::core::Cmd;
using searchbox::core::DelayedCommand;
using searchbox::core::Msg;
using searchbox::core::msgAs;
using searchbox::core::WindowSizeMsg;
using searchbox::input::KeyDecoder;
using searchbox::input::KeyEvent;
using searchbox::input::KeyKind;
using searchbox::input::kReadSize;
using searchbox::runtime::ClockBound;
using searchbox::runtime::DelayedCommands;
using searchbox::runtime::Inbox;
using searchbox::runtime::RepaintTimer;
using searchbox::runtime::TerminalOutput;
using Clock = RepaintTimer::Clock;

// The program draws in colour on a terminal; the benchmark's output is rarely one, so colour is
// forced: 16 colours, unless standard output is a terminal.
searchbox::style::ColourLevel colourLevel() {
    searchbox::style::ColourEnvironment environment =
        searchbox::style::colourEnvironmentFromProcess();
    environment.cliColorForce.emplace("1");
    return searchbox::style::colourLevelFor(environment,
                                            searchbox::core::isTerminal(STDOUT_FILENO));
}

searchbox::model startingModel() {
    searchbox::Settings settings;
    settings.colourLevel = colourLevel();
    return searchbox::initialModel(settings).Update(Msg(WindowSizeMsg{80, 24})).first;
}

std::string colourLevelLabel() {
    switch (colourLevel()) {
        case searchbox::style::ColourLevel::None:
            return "no colour";
        case searchbox::style::ColourLevel::Ansi16:
            return "16 colours";
        case searchbox::style::ColourLevel::Ansi256:
            return "256 colours";
        case searchbox::style::ColourLevel::TrueColour:
            return "true colour";
    }
    return "";
}

// A time not read, as the runner's loop marks it.
constexpr Clock::time_point kNoTime = Clock::time_point::min();

// Handed over after the flood, as a command's message would be, so the loop knows it has seen
// every message.
struct FloodEnd {};

std::string repeated(std::string_view pattern, std::size_t size) {
    std::string out;
    out.reserve(size + pattern.size());
    while (out.size() < size) out += pattern;
    out.resize(size - size % pattern.size());
    return out;
}

class NullOutput {
  public:
    // Opened a second time, non-blocking, as the runner's start opens the terminal: a paint is
    // then written by the loop itself.
    NullOutput() : fd_(::open("/dev/null", O_WRONLY | O_CLOEXEC)), output_(fd_) {
        output_.openNonBlocking();
    }
    ~NullOutput() { ::close(fd_); }
    TerminalOutput& get() { return output_; }

  private:
    int fd_;
    TerminalOutput output_;
};

// The reader thread's side: the flood in reads of at most kReadSize bytes, each read's messages
// handed over together, waiting while the loop is behind.
void readFlood(Inbox& inbox, const std::string& flood) {
    KeyDecoder decoder;
    const std::atomic<bool> stopping{false};
    std::vector<Msg> decoded;
    const KeyDecoder::Deliver deliver = [&decoded](Msg&& msg) {
        decoded.push_back(std::move(msg));
        return true;
    };
    for (std::size_t pos = 0; pos < flood.size(); pos += kReadSize) {
        const std::string_view read = std::string_view(flood).substr(pos, kReadSize);
        decoder.feed(read, read.size() == kReadSize, deliver);
        if (!decoded.empty()) inbox.pushInput(decoded, stopping);
    }
    inbox.push(FloodEnd{});
}

// The loop's side, as the runner's loop takes its turns (without its fault handling).
class Loop {
  public:
    Loop(std::shared_ptr<Inbox> inbox, RepaintTimer& timer)
        : inbox_(inbox), timer_(timer), delayed_(inbox, [&timer](Clock::time_point deadline) {
              return RepaintTimer::tickAtOrAfter(timer.gridStart(), deadline);
          }) {}

    // The messages that reached Update.
    std::size_t runUntilFloodEnd(searchbox::model& model) {
        std::size_t handled = 0;
        Inbox::Batch taken;
        Clock::time_point storedAt = kNoTime;
        for (;;) {
            const Clock::time_point now = storedAt != kNoTime ? storedAt : Clock::now();
            storedAt = kNoTime;
            delayed_.expireDue(now);
            timer_.paintDue(now);
            if (inbox_->cancelled()) return handled;
            if (taken.empty()) {
                std::optional<Clock::time_point> until = delayed_.nextWake();
                if (const auto due = timer_.due(); due && (!until || *due < *until)) until = due;
                const Inbox::Item::Kind got = inbox_->takeAll(taken, until);
                if (got == Inbox::Item::Kind::TimedOut) continue;
                if (got != Inbox::Item::Kind::Message) return handled;
            }
            Inbox::Item& item = taken.take();
            if (item.kind != Inbox::Item::Kind::Message) return handled;
            Msg& msg = item.msg;
            Clock::time_point at = kNoTime;
            if (!item.input) {
                if (const auto* finished = msgAs<DelayedCommands::FinishedMsg>(msg)) {
                    std::optional<DelayedCommands::Finished> done = delayed_.take(finished->id);
                    if (!done) continue;
                    msg = done->command.yield(done->ranOut);
                    at = done->at;
                }
                if (!msg.has_value()) continue;
                if (msgAs<FloodEnd>(msg)) return handled;
                if (const BatchMsg* batch = msgAs<BatchMsg>(msg)) {
                    for (const Cmd& command : batch->commands) keep(command);
                    continue;
                }
                if (const WindowSizeMsg* size = msgAs<WindowSizeMsg>(msg)) timer_.resize(*size);
            }
            auto next = std::move(model).Update(msg);
            model = std::move(next.first);
            keep(std::move(next.second));
            frame_.clear();
            model.View(frame_);
            storedAt = store(at);
            if (item.input) {
                taken.giveBack(std::move(msg));
            } else {
                msg.reset();
            }
            ++handled;
        }
    }

  private:
    // The frame stored as the runner stores it: in place of the waiting one at the coarse clock's
    // bound while no deadline can have come, else at the clock's time.
    Clock::time_point store(Clock::time_point at) {
        if (at == kNoTime) {
            const Clock::time_point latest = clockBound_.latest();
            if (delayed_.nothingDueBy(latest) && timer_.replaceWaiting(frame_, latest))
                return latest;
        }
        const Clock::time_point now = Clock::now();
        frame_ = timer_.store(std::move(frame_), at != kNoTime ? at : now);
        return now;
    }

    // Blink timers go to the schedule as the runner keeps them; no other command comes up.
    void keep(Cmd command) {
        if (!command) return;
        if (const BatchCommand* batch = command.target<BatchCommand>()) {
            for (const Cmd& each : batch->commands) keep(each);
        } else if (const DelayedCommand* delayed = command.target<DelayedCommand>()) {
            delayed_.add(*delayed);
        }
    }

    std::shared_ptr<Inbox> inbox_;
    RepaintTimer& timer_;
    DelayedCommands delayed_;
    const ClockBound clockBound_;
    std::string frame_;  // the memory of the frame the schedule gave back, as the runner keeps it
};

void floodThroughLoop(benchmark::State& state, std::string_view pattern) {
    const std::string flood = repeated(pattern, static_cast<std::size_t>(state.range(0)));
    NullOutput output;
    RepaintTimer timer(output.get());
    if (timer.start()) {
        state.SkipWithError("the repaint timer did not start");
        return;
    }
    std::size_t messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto inbox = std::make_shared<Inbox>();
        Loop loop(inbox, timer);
        searchbox::model model = startingModel();
        timer.resize(WindowSizeMsg{80, 24});
        state.ResumeTiming();
        std::thread reader([&] { readFlood(*inbox, flood); });
        messages += loop.runUntilFloodEnd(model);
        reader.join();
    }
    timer.stop(false);
    state.SetLabel(colourLevelLabel());
    state.SetItemsProcessed(static_cast<std::int64_t>(messages));
    state.counters["messages/flood"] =
        benchmark::Counter(static_cast<double>(messages) / static_cast<double>(state.iterations()));
}

void wordsFlood(benchmark::State& state) {
    floodThroughLoop(state, "a ");
}
BENCHMARK(wordsFlood)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prose, as the measure's unbracketed paste writes it: words of many lengths, which the field's
// key bindings must rule out as well as single letters.
void proseFlood(benchmark::State& state) {
    floodThroughLoop(state, "the pasted text runs on without a line break, ");
}
BENCHMARK(proseFlood)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

void leftArrowFlood(benchmark::State& state) {
    floodThroughLoop(state, "\x1b[D");
}
BENCHMARK(leftArrowFlood)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop's own work for one message, without the hand-over: Update, View and the store of a
// frame equal to the one painted (the field is full, so "a" and the space change nothing).
void updateViewStore(benchmark::State& state) {
    NullOutput output;
    RepaintTimer timer(output.get());
    if (timer.start()) {
        state.SkipWithError("the repaint timer did not start");
        return;
    }
    timer.resize(WindowSizeMsg{80, 24});
    searchbox::model model = startingModel();
    const Msg word(KeyEvent{KeyKind::Text, "a", false, false});
    const Msg space(KeyEvent{KeyKind::Space, " ", false, false});
    for (int i = 0; i < 40; ++i) model = model.Update(i % 2 ? space : word).first;
    timer.store(model.View());
    timer.stop(true);  // painted: the frames stored from now on equal it
    std::size_t i = 0;
    std::string frame;
    for (auto _ : state) {
        auto next = std::move(model).Update(i++ % 2 ? space : word);
        model = std::move(next.first);
        benchmark::DoNotOptimize(next.second);
        frame.clear();
        model.View(frame);
        frame = timer.store(std::move(frame));
    }
    state.SetLabel(colourLevelLabel());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(updateViewStore);

// View alone on the model of updateViewStore, and the field's line alone within it: what the box
// and its placement add to the field's own drawing.
void viewOnly(benchmark::State& state) {
    searchbox::model model = startingModel();
    const Msg word(KeyEvent{KeyKind::Text, "a", false, false});
    for (int i = 0; i < 40; ++i) model = model.Update(word).first;
    std::string frame;
    for (auto _ : state) {
        frame.clear();
        model.View(frame);
        benchmark::DoNotOptimize(frame);
    }
    state.SetLabel(colourLevelLabel());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(viewOnly);

void fieldLineOnly(benchmark::State& state) {
    searchbox::model model = startingModel();
    const Msg word(KeyEvent{KeyKind::Text, "a", false, false});
    for (int i = 0; i < 40; ++i) model = model.Update(word).first;
    for (auto _ : state)
        benchmark::DoNotOptimize(searchbox::field::view(model.textInput, model.colourLevel));
    state.SetLabel(colourLevelLabel());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(fieldLineOnly);

// Update alone, the model handed over by move as the runner hands it and the field's edit made,
// on a full field.
void updateOnly(benchmark::State& state) {
    searchbox::model model = startingModel();
    const Msg word(KeyEvent{KeyKind::Text, "a", false, false});
    for (int i = 0; i < 40; ++i) model = model.Update(word).first;
    for (auto _ : state) {
        auto next = std::move(model).Update(word);
        model = std::move(next.first);
        benchmark::DoNotOptimize(next.second);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(updateOnly);

// The hand-over alone: decoded on a reader thread, taken on the loop and dropped.
void handOverOnly(benchmark::State& state) {
    const std::string flood = repeated("a ", static_cast<std::size_t>(state.range(0)));
    std::size_t messages = 0;
    for (auto _ : state) {
        Inbox inbox;
        std::thread reader([&] { readFlood(inbox, flood); });
        Inbox::Batch taken;
        for (bool ended = false; !ended;) {
            if (inbox.takeAll(taken, std::nullopt) != Inbox::Item::Kind::Message) break;
            while (!taken.empty()) {
                const Inbox::Item& item = taken.take();
                if (msgAs<FloodEnd>(item.msg)) {
                    ended = true;
                } else {
                    ++messages;
                }
            }
        }
        reader.join();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(messages));
}
BENCHMARK(handOverOnly)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
