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
//   An in-place Update that throws, or one handed the model by move, leaves the model as far as
//   it got; run returns it so.
//
// Two shapes of model, told apart by Update's signature when run is compiled:
// - a value (ValueModel): `std::pair<Model, Cmd> Update(const Msg&) const` returns the next
//   model, which replaces the current one. Every message copies what the model holds, so choose
//   it for small models, where old and new states side by side are easy to reason about. An
//   Update qualified `&&` (`std::pair<Model, Cmd> Update(const Msg&) &&`) is handed the current
//   model itself, moved, and may move it into the next one: nothing is copied. run calls that
//   one when the model offers both, and a `const` one otherwise;
// - changed in place (InPlaceModel): `Cmd Update(const Msg&)` changes the model itself and
//   returns only the command. Choose it for a model that holds much (a list of lines, an index),
//   which a copy on every key and every blink tick would cost; it need not be copyable.
// Either way Init and View are as below, View is called after every Update on the model that
// Update left, and only the loop touches the model. A model offering both is run in place.
//
// View comes in two forms, either of which will do: `std::string View() const` returns the
// frame; `void View(std::string& frame) const` (ViewsInto) appends it to `frame`, which the
// runner hands over empty but keeping the memory of earlier frames, so that a model whose frames
// are large (a window of spaces, many rows) allocates nothing for them from message to message.
// A model offering both is viewed with the second.
//
// Messages from other threads (sender.h): pass a Sender in RunOptions::sender, made with
// makeSender() before the run, to hand messages to Update from threads of your own.
// - A sent message reaches Update as it is, after what was handed over before it: the messages
//   of one thread arrive in the order it sent them, none is lost while the run lasts, and the
//   runner acts on none of them (a WindowSizeMsg sent is the model's alone).
// - Sends before the run starts are kept and delivered first, once the loop runs.
// - Back-pressure: while Sender::kBound sent messages wait, a send from any thread but the
//   loop's waits until the loop takes them (nothing is dropped); keys, commands and signals have
//   bounds of their own and are never held up by it. The loop's own thread (Init, Update, View,
//   a delayed command's yield) never waits in a send, so sending from the model cannot deadlock
//   the loop; nor can a command, as the loop never waits for commands. Update must not wait for
//   a thread of its own that may be held in a send: that thread waits for the loop.
// - Once the run ends (or is ending), send returns false at once, a send waiting for room
//   included; a thread that outlives the run may keep its copy. A Sender serves one run.
#pragma once

#include <concepts>
#include <string>
#include <utility>

#include "searchbox/core/command.h"
#include "searchbox/core/error.h"
#include "searchbox/core/message.h"
#include "searchbox/runtime/sender.h"

namespace searchbox::runtime {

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
    // Hands the run's loop messages from other threads; none by default.
    Sender sender = {};
};

// The model writes its frame into a string the runner keeps: View(frame) appends to it.
template <class Model>
concept ViewsInto = requires(const Model& viewed, std::string& frame) {
    { viewed.View(frame) } -> std::same_as<void>;
};

namespace detail {

// The parts of the two shapes, for the concepts below.
template <class Model>
concept UpdatesAsValue = requires(Model& model, const core::Msg& msg) {
    { model.Init() } -> std::convertible_to<core::Cmd>;
    { std::move(model).Update(msg) } -> std::convertible_to<std::pair<Model, core::Cmd>>;
};

template <class Model>
concept UpdatesInPlace = requires(Model& model, const core::Msg& msg) {
    { model.Init() } -> std::convertible_to<core::Cmd>;
    { model.Update(msg) } -> std::same_as<core::Cmd>;
};

// Either form of View: the returning one as loosely as run has always called it for a value
// model, read-only for a model changed in place.
template <class Model>
concept ViewedAsValue = ViewsInto<Model> || requires(Model& model) {
    { model.View() } -> std::convertible_to<std::string>;
};

template <class Model>
concept ViewedReadOnly = ViewsInto<Model> || requires(const Model& viewed) {
    { viewed.View() } -> std::convertible_to<std::string>;
};

}  // namespace detail

// The model as a value: Update returns the next model and a command. Checked as loosely as run
// has always called it (Update and the returning View need not be const, though they should be).
template <class Model>
concept ValueModel = detail::UpdatesAsValue<Model> && detail::ViewedAsValue<Model>;

// The model changed in place: Update changes it and returns only the command.
template <class Model>
concept InPlaceModel = detail::UpdatesInPlace<Model> && detail::ViewedReadOnly<Model>;

template <class Model>
struct RunResult {
    Model model;         // the final screen model
    core::Status error;  // absent after a normal end
};

// How run reaches the loop, which is compiled once for every model type. Not for clients: it
// may change in any version.
namespace detail {

// The model's three operations as the loop calls them, without the model's type.
class ModelHost {
  public:
    virtual ~ModelHost() = default;
    virtual core::Cmd init() = 0;
    // Hands the message to Update: the model is replaced by the one a value model returns, or
    // changed in place. Gives back the command.
    virtual core::Cmd update(const core::Msg& msg) = 0;
    // Puts the frame in `frame`, whose earlier bytes it replaces (a model that views into a
    // string appends to it emptied, keeping its memory).
    virtual void view(std::string& frame) = 0;
    std::string view() {
        std::string frame;
        view(frame);
        return frame;
    }
};

// One model of either shape behind the host.
template <class Model>
class HostOf final : public ModelHost {
  public:
    explicit HostOf(Model start) : model(std::move(start)) {}
    core::Cmd init() override { return model.Init(); }
    core::Cmd update(const core::Msg& msg) override {
        if constexpr (InPlaceModel<Model>) {
            return model.Update(msg);
        } else {
            // A value model's Update qualified && takes the model itself; any other takes it as
            // before.
            auto next = std::move(model).Update(msg);
            model = std::move(next.first);
            return std::move(next.second);
        }
    }
    using ModelHost::view;
    void view(std::string& frame) override {
        if constexpr (ViewsInto<Model>) {
            frame.clear();
            std::as_const(model).View(frame);
        } else if constexpr (InPlaceModel<Model>) {
            frame = std::as_const(model).View();
        } else {
            frame = model.View();
        }
    }

    Model model;
};

// Runs until the loop ends; returns the run error, if any.
core::Status runHost(ModelHost& host, const RunOptions& options);

}  // namespace detail

// Model is a ValueModel or an InPlaceModel (above); Cmd Init() and either form of View
// either way.
template <class Model>
RunResult<Model> run(Model start, RunOptions options = {}) {
    static_assert(ValueModel<Model> || InPlaceModel<Model>,
                  "a model offers Init, View and an Update of one of the two shapes");
    detail::HostOf<Model> host(std::move(start));
    core::Status error = detail::runHost(host, options);
    return {std::move(host.model), std::move(error)};
}

}  // namespace searchbox::runtime
