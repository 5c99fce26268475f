// The terminal runner: takes the terminal over, delivers every message to a screen model's
// Update one at a time, runs the commands it returns, paints what View returns and gives the
// terminal back as it found it. Generic over the model; it knows nothing of any screen.
//
// What a client must know:
// - One run at a time in a process, called from one thread: a run owns the terminal and the
//   process's signal dispositions while it lasts, and puts them back before it returns.
// - Init, Update and View run on the thread that called run, one at a time; only they touch the
//   model.
// - Every other command runs on a worker thread beside the loop, at most four at a time (the
//   rest wait their turn in order); quit(), batch() and afterDelay take no worker. A command
//   must own what it uses: one still running when the run ends is not waited for, and its
//   message is dropped.
// - An exception that escapes Init, Update, View or a command ends the run as a fault: the
//   terminal is given back, a "Caught panic:" report is written where the run draws with a call
//   trace on standard error, and the error is "program was killed: program experienced a panic".
#pragma once

#include <string>
#include <utility>

#include "searchbox/core/command.h"
#include "searchbox/core/error.h"
#include "searchbox/core/message.h"

namespace searchbox::terminal {

struct RunOptions {
    bool altScreen = false;  // draw on the alternate screen
    // Draw on the controlling terminal (/dev/tty) instead of standard output: mode sequences,
    // frames, size queries and fault reports all go there. For a program whose standard output
    // is a pipe, such as a prompt whose answer a shell reads: `answer=$(prompt)`.
    bool drawOnTerminal = false;
    // Bytes read from the input terminal before the run that belong to it: keys typed while the
    // program asked the terminal something. They are decoded as keys ahead of the first read, so
    // they come before everything typed later, in the order they were typed.
    std::string typedAhead = {};
    // Draw inline, below the shell's lines, instead of over the whole window: the frames go on
    // the rows from the cursor's row down (the next row when the cursor stands after text),
    // taking at most this many rows and never more than the window has; rows are taken as the
    // frames need them, scrolling the shell's lines up only when they run past the bottom, and a
    // taller frame loses its top rows. The run asks the terminal where its cursor is at the start
    // (waiting up to 5 s for the answer) and at the end clears its rows, leaving the cursor at
    // the start of the first one. 0: the frames are drawn from the window's top row. Ignored
    // with altScreen.
    int inlineRows = 0;
    // With inlineRows: at a normal end the last frame stays on the screen, the cursor on the row
    // below it, instead of the rows being cleared.
    bool keepLastFrame = false;
};

template <class Model>
struct RunResult {
    Model model;   // the final screen model
    Status error;  // absent after a normal end
};

// How run reaches the loop, which is compiled once for every model type. Not for clients: it
// may change in any version.
namespace detail {

// The model's three operations as the loop calls them, without the model's type.
class ModelHost {
  public:
    virtual ~ModelHost() = default;
    virtual Cmd init() = 0;
    // Replaces the model with the one Update returns and gives back its command.
    virtual Cmd update(const Msg& msg) = 0;
    virtual std::string view() = 0;
};

// Runs until the loop ends; returns the run error, if any.
Status runHost(ModelHost& host, const RunOptions& options);

}  // namespace detail

// Model offers Cmd Init() const, std::pair<Model, Cmd> Update(const Msg&) const and
// std::string View() const.
template <class Model>
RunResult<Model> run(Model start, RunOptions options = {}) {
    struct Host final : detail::ModelHost {
        explicit Host(Model m) : model(std::move(m)) {}
        Cmd init() override { return model.Init(); }
        Cmd update(const Msg& msg) override {
            auto next = model.Update(msg);
            model = std::move(next.first);
            return std::move(next.second);
        }
        std::string view() override { return model.View(); }
        Model model;
    };
    Host host(std::move(start));
    Status error = detail::runHost(host, options);
    return {std::move(host.model), std::move(error)};
}

}  // namespace searchbox::terminal
