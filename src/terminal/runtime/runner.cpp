#include "searchbox/runtime/runner.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "searchbox/core/child_processes.h"
#include "searchbox/core/timer.h"
#include "searchbox/core/window_size.h"
#include "terminal/core/runner_commands.h"
#include "terminal/runtime/clock_bound.h"
#include "terminal/runtime/command_runner.h"
#include "terminal/runtime/cursor_report.h"
#include "terminal/runtime/delayed_commands.h"
#include "terminal/runtime/ending_signals.h"
#include "terminal/runtime/fault_report.h"
#include "terminal/runtime/hang_up.h"
#include "terminal/runtime/inbox.h"
#include "terminal/runtime/inline_area.h"
#include "terminal/runtime/input_reader.h"
#include "terminal/runtime/output_terminal.h"
#include "terminal/runtime/repaint_timer.h"
#include "terminal/runtime/run_dispositions.h"
#include "terminal/runtime/sender_channel.h"
#include "terminal/runtime/signals.h"
#include "terminal/runtime/size_query.h"
#include "terminal/runtime/terminal_output.h"
#include "terminal/runtime/tty.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

using detail::ModelHost;

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// Entered while the cursor is hidden, so it is hidden again after the switch.
constexpr std::string_view kEnterAltScreen = "\x1b[?1049h\x1b[2J\x1b[H\x1b[?25l";
constexpr std::string_view kLeaveAltScreen = "\x1b[?1049l\x1b[?25h";
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";
constexpr std::string_view kMouseOff = "\x1b[?1002l\x1b[?1003l\x1b[?1006l";
// Off for the run: a row that the terminal draws wider than we measured is cut at the right
// edge instead of wrapping and scrolling the rows below it.
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kClearLine = "\x1b[2K\r";
constexpr auto kReaderPatience = std::chrono::milliseconds(500);
constexpr auto kAltScreenPause = std::chrono::milliseconds(10);

// A time not read. The loop's turns carry times as plain values with this mark rather than as
// optionals, whose two parts are written apart and copied as one on every turn of a flood.
constexpr RepaintTimer::Clock::time_point kNoTime = RepaintTimer::Clock::time_point::min();

const Error kPanic{"program experienced a panic"};
const Error kInterrupted{"program was interrupted"};
constexpr std::string_view kKilled = "program was killed";

void querySize(Inbox& inbox, int outputFd) {
    Result<WindowSizeMsg> size = queryWindowSize(outputFd);
    if (size.ok()) {
        inbox.push(size.value());
    } else {
        inbox.pushError(size.error());
    }
}

// The undo of every change made to the terminal, recorded when the change is made and played
// back in the fixed order of the end of a run. All clear while the terminal is given back.
struct Undo {
    std::string leaveInline;  // an inline run's rows left, in place of the line cleared
    bool clearLine = false;
    bool pasteOff = false;
    bool showCursor = false;
    bool mouseOff = false;
    bool autowrapOn = false;
    bool leaveAltScreen = false;

    bool any() const { return !leaveInline.empty() || clearLine || showCursor || leaveAltScreen; }
    // The sequences that give the terminal back, in their order.
    std::string sequences() const {
        std::string bytes = leaveInline;
        if (clearLine && leaveInline.empty()) bytes += kClearLine;
        if (pasteOff) bytes += kPasteOff;
        if (showCursor) bytes += kShowCursor;
        if (mouseOff) bytes += kMouseOff;
        if (autowrapOn) bytes += kAutowrapOn;
        if (leaveAltScreen) bytes += kLeaveAltScreen;
        return bytes;
    }
};

// The terminal was given back and has been taken again: what was on it is painted anew. The
// runner's own message; never passed to Update.
struct ScreenLostMsg {};

// The loop's timed waits end on the tick itself: by default the system lets a sleeping thread
// wake up to 50 microseconds late, to gather wake-ups, and every paint would wait that long.
class PreciseWakeUps {
  public:
    PreciseWakeUps() : previous_(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
        if (previous_ > 0) ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    }
    ~PreciseWakeUps() {
        if (previous_ > 0)
            ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
    }
    PreciseWakeUps(const PreciseWakeUps&) = delete;
    PreciseWakeUps& operator=(const PreciseWakeUps&) = delete;

  private:
    int previous_;
};

struct LoopFault {
    std::string description;
    CallTrace trace;
};

class Run {
  public:
    Run(ModelHost& host, const RunOptions& options)
        : host_(host),
          options_(options),
          outputTerminal_(options.drawOnTerminal),
          inbox_(std::make_shared<Inbox>()),
          output_(std::make_shared<TerminalOutput>(outputTerminal_.fd())),
          timer_(std::make_shared<RepaintTimer>(*output_)),
          delayed_(inbox_, [timer = timer_.get()](DelayedCommands::Clock::time_point deadline) {
              return RepaintTimer::tickAtOrAfter(timer->gridStart(), deadline);
          }) {}

    Status execute();

  private:
    // Calls into the model; an exception becomes the loop's fault.
    template <class F>
    bool callModel(F&& call) {
        try {
            call();
            return true;
        } catch (...) {
            fault_ = LoopFault{describeCurrentException(), CallTrace::capture()};
            return false;
        }
    }

    // The start: the input terminal and signal watching (nothing to undo when they fail); raw
    // mode and the output's modes; the model's command and first frame (false after a fault).
    Status chooseInput();
    // Started in the background (`searchbox &`, a launcher that puts itself in a group of its
    // own): nothing is touched until the terminal's foreground is ours, as after a stop and bg.
    // SIGTERM, SIGINT and a terminal that goes end the run at once, with nothing written; false
    // then, with `ended` the run's result.
    bool awaitForeground(Status& ended);
    Status takeTerminal();
    bool drawsInline() const { return options_.inlineRows > 0 && !options_.altScreen; }
    // Asks the terminal where its cursor is, with the keys typed meanwhile kept for the reader:
    // the row an inline run's first frame goes on (0 when the terminal does not answer). The
    // question waits no later than `by`, if given, and the answer `patience` a read.
    std::int64_t learnFirstRow(std::string& typed,
                               std::chrono::milliseconds patience = kAnswerPatience,
                               std::optional<WriteClock::time_point> by = std::nullopt);
    bool startModel();
    // The loop, one item a turn; the error it ended with, if any.
    Status loop();
    // A turn's steps. What handling one item comes to: the loop goes on, or ends with the error,
    // if any; a stored frame gives the clock as read for its store (kNoTime when none was).
    struct Turn {
        bool ended = false;
        Status error;
        RepaintTimer::Clock::time_point storedAt = kNoTime;
    };
    // Delayed commands run out and paints made when their time has come.
    void serveTimers(RepaintTimer::Clock::time_point now);
    // Until whichever is first: the next delayed command's deadline or the next paint's tick.
    std::optional<RepaintTimer::Clock::time_point> nextWake();
    Turn handle(Inbox::Item& item);
    // A delayed command whose deadline came or that was cancelled: its message in place of the
    // finished one, and the tick its frame is painted at. False when nothing is left to handle.
    bool resolveDelayed(Msg& msg, RepaintTimer::Clock::time_point& at);
    // Quit, interrupt and batch end the turn here; a window size is taken for painting first.
    std::optional<Turn> handleRunnerMessage(const Msg& msg);
    // Update with the message, its command run, View's frame stored as of `at` (kNoTime: now).
    Turn updateAndStore(const Msg& msg, RepaintTimer::Clock::time_point at);
    // The end after the loop, and the end of a start that failed half way.
    Status endAfterLoop(Status loopError);
    Status endEarly(Error error);
    // Command execution: a delayed command's timer is kept by the loop, every other command runs
    // on a worker.
    void runCommand(Cmd command);
    // The end's undo, for every end: what was started stops, the terminal is given back; normal:
    // the final frame is painted and the reader waited for.
    void finish(bool normal);
    // The terminal's undos: repaint timer, modes, attributes.
    void restoreTerminal(bool normal);
    Status endAfterLoopFault();
    // The start's modes written, their undos noted and armed for the ending signals, with the
    // output held; the writes wait no later than `by`, if given.
    void takeModesHeld(std::optional<WriteClock::time_point> by = std::nullopt);
    // The undos played back ahead of paints the terminal has not sent, and the attributes set
    // back (with keepShells, only if nobody has set their own meanwhile), with the output held.
    void giveBackHeld(std::optional<WriteClock::time_point> by = std::nullopt,
                      bool keepShells = false);
    // The signals that would end the process give back the terminal as it is held now.
    void armEndingSignalsHeld();
    // SIGTSTP and SIGCONT, on the signal watcher: the terminal given back before the process
    // stops, and taken again once it continues in the foreground. The watcher's writes wait no
    // longer than the end's, so that it always comes back to SIGINT and SIGTERM.
    void suspend();
    // True once nothing is left to do: the terminal is held, or has gone.
    bool resume();
    bool resumeInBackground();
    // Paints and reading wait, and the terminal is given back if it is still held.
    void leaveTerminal(bool keepShells);

    CommandRunner::FaultHandler commandFaultHandler() {
        return [output = output_, inbox = inbox_, timer = timer_,
                inlineRun = drawsInline()](const std::string& description) {
            const CallTrace trace = CallTrace::capture();
            const auto held = output->hold();
            // Once the run is ending, what a command does is dropped, faults included.
            if (!inbox->reportFault(kPanic)) return;
            output->haltPaints();
            timer->haltPaints();
            output->writeHeld(faultReport(kCommandFaultHeading, description));
            // An inline run clears its rows from the place noted last: noted again below the
            // report, so that the give-back leaves the report standing.
            if (inlineRun) {
                std::string notePlace = "\r";
                notePlace += InlineArea::kNotePlace;
                output->writeHeld(notePlace);
            }
            writeWithin(STDERR_FILENO, trace.text(), kEndPatience);
        };
    }

    ModelHost& host_;
    RunOptions options_;
    // Where View puts the next frame: the memory of a frame the schedule let go.
    std::string frame_;
    RunDispositions dispositions_;   // the first member made, the last put back
    OutputTerminal outputTerminal_;  // closed after everything that writes to it has gone
    std::shared_ptr<Inbox> inbox_;
    detail::SenderChannel::Attachment sender_;  // ends the client's sender with the run
    std::shared_ptr<TerminalOutput> output_;
    // Shared with the fault handler, which halts its paints.
    std::shared_ptr<RepaintTimer> timer_;
    DelayedCommands delayed_;
    const ClockBound clockBound_;
    std::unique_ptr<InputTerminal> input_;
    std::unique_ptr<SignalWatch> signals_;
    std::optional<EndingSignals> endingSignals_;
    std::unique_ptr<CommandRunner> commands_;
    std::unique_ptr<InputReader> reader_;
    Undo undo_;  // with the output held once the signal watcher runs
    bool outputIsTerminal_ = false;
    bool cancelled_ = false;
    std::optional<LoopFault> fault_;
};

Status Run::execute() {
    // Sent messages are queued from now on, and dropped with the inbox however the run ends.
    sender_ = detail::SenderChannel::attach(options_.sender, inbox_);
    if (Status failed = chooseInput()) return failed;
    if (Status ended; !awaitForeground(ended)) return ended;
    // From here every failure ends through the one undo of the end, which skips what was never
    // started or changed.
    if (Status failed = takeTerminal()) return endEarly(std::move(*failed));
    if (Status failed = timer_->start()) return endEarly(std::move(*failed));
    // The first paint comes one period after the timer's start: what takes a while and is not
    // needed before it is done from here on. The signals caught so far wait for the watcher.
    output_->openNonBlocking();
    {
        const auto held = output_->hold();
        armEndingSignalsHeld();  // now on the opening that does not block
    }
    if (Status failed = signals_->startWatcher()) return endEarly(std::move(*failed));
    if (!startModel()) return endAfterLoopFault();
    Result<std::unique_ptr<InputReader>> reader =
        InputReader::start(input_->fd(), inbox_, options_.typedAhead);
    if (!reader.ok()) return endEarly(reader.error());
    reader_ = std::move(reader.value());
    // Suspending holds the reader back, so job control is watched once there is one.
    signals_->watchJobControl();
    // The window size: watched before the first query, so no change slips between.
    if (outputIsTerminal_) {
        signals_->watchResize();
        querySize(*inbox_, outputTerminal_.fd());
    }
    commands_->start();

    Status loopError = loop();
    if (fault_) return endAfterLoopFault();
    return endAfterLoop(std::move(loopError));
}

Status Run::chooseInput() {
    Result<std::unique_ptr<InputTerminal>> input = InputTerminal::choose();
    if (!input.ok()) return input.error();
    input_ = std::move(input.value());
    if (outputTerminal_.failure()) return outputTerminal_.failure();

    SignalWatch::Handlers handlers;
    handlers.interrupt = [inbox = inbox_] { inbox->push(InterruptMsg{}); };
    handlers.terminate = [inbox = inbox_] { inbox->push(QuitMsg{}); };
    handlers.resize = [inbox = inbox_, fd = outputTerminal_.fd()] { querySize(*inbox, fd); };
    handlers.suspend = [this] { suspend(); };
    handlers.resume = [this] { return resume(); };
    Result<std::unique_ptr<SignalWatch>> signals = SignalWatch::start(std::move(handlers));
    if (!signals.ok()) return signals.error();
    signals_ = std::move(signals.value());
    endingSignals_.emplace();
    // A terminal that has gone ends the run, whichever write finds it.
    output_->onHangUp([inbox = inbox_] { inbox->pushError(terminalHungUp()); });
    return std::nullopt;
}

bool Run::awaitForeground(Status& ended) {
    // A launcher that ignores SIGTTOU lets the run take the terminal from the background.
    if (!input_->inBackground() || !terminalChangeStops()) return true;
    bool gone = false;
    const SignalWatch::Awaited awaited = signals_->awaitReady([&] {
        gone = terminalGone(input_->fd());
        return gone || !input_->inBackground();
    });
    if (awaited == SignalWatch::Awaited::Ready && !gone) return true;
    finish(false);
    if (awaited == SignalWatch::Awaited::Terminate) {
        ended = std::nullopt;
    } else {
        ended = wrapError(kKilled, gone ? terminalHungUp() : kInterrupted);
    }
    return false;
}

Status Run::takeTerminal() {
    // A refused raw mode has written nothing and changed nothing.
    if (Status failed = input_->enterRawMode()) return failed;
    outputIsTerminal_ = isTerminal(outputTerminal_.fd());
    const auto held = output_->hold();
    if (drawsInline()) {
        std::int64_t height = 0;
        if (outputIsTerminal_) {
            if (Result<WindowSizeMsg> size = queryWindowSize(outputTerminal_.fd()); size.ok())
                height = size.value().height;
        }
        // Only a terminal answers: a file or pipe would only hold the run up.
        std::int64_t firstRow = 1;
        if (outputIsTerminal_) {
            std::string typed;
            firstRow = learnFirstRow(typed);
            options_.typedAhead += typed;
        }
        // Noted before anything is armed: a give-back from now on finds the rows.
        output_->writeHeld(timer_->drawInline(
            InlineArea(options_.inlineRows, firstRow > 0 ? firstRow : height + 1, height)));
    }
    takeModesHeld();
    return std::nullopt;
}

std::int64_t Run::learnFirstRow(std::string& typed, std::chrono::milliseconds patience,
                                std::optional<WriteClock::time_point> by) {
    output_->writeHeldBy(kAskCursorPosition, by);
    CursorAnswer answer = readCursorAnswer(input_->fd(), patience);
    typed = std::move(answer.typed);
    // A terminal that does not answer: below everything, so that no line of the shell's is
    // painted over.
    if (!answer.position) return 0;
    // The cursor after text of its own (a prompt without a line end): the frames go below it.
    return answer.position->row + (answer.position->column > 1 ? 1 : 0);
}

void Run::takeModesHeld(std::optional<WriteClock::time_point> by) {
    // Each undo is noted with its change. The sequences go out in their order in one write:
    // every write to a terminal wakes its reader, which costs more than the bytes.
    std::string modes(kHideCursor);
    if (drawsInline()) undo_.leaveInline = InlineArea::kClearRows;
    undo_.clearLine = true;
    undo_.showCursor = true;
    undo_.mouseOff = true;
    if (options_.altScreen) {
        modes += kEnterAltScreen;
        undo_.leaveAltScreen = true;
    }
    modes += kPasteOn;
    undo_.pasteOff = true;
    modes += kAutowrapOff;
    undo_.autowrapOn = true;
    // Armed before the modes go out: a signal while they do still finds the way back.
    armEndingSignalsHeld();
    output_->writeHeldBy(modes, by);
}

void Run::armEndingSignalsHeld() {
    EndingSignals::arm(output_->handlerFd(), undo_.sequences(), undo_.leaveAltScreen, input_->fd(),
                       input_->kept());
}

void Run::giveBackHeld(std::optional<WriteClock::time_point> by, bool keepShells) {
    // Armed until the attributes are back: a signal that ends the process while the sequences
    // wait for the terminal gives everything back itself (the sequences once more, if they went
    // out meanwhile).
    output_->writeAheadOfUnsentHeld(undo_.sequences(), by);
    if (undo_.leaveAltScreen) std::this_thread::sleep_for(kAltScreenPause);
    undo_ = {};
    if (keepShells) {
        input_->restoreUnlessChanged();
    } else {
        input_->restore();
    }
    // The handlers of the ending signals have nothing left to give back, whatever comes next.
    EndingSignals::disarm();
}

void Run::suspend() {
    // From the background, giving back would be stopped by SIGTTOU before SIGTSTP could stop us.
    const TerminalStopsIgnored stopsIgnored;
    leaveTerminal(false);
}

void Run::leaveTerminal(bool keepShells) {
    // Paints wait (they are dropped until the terminal is taken again, then painted in full;
    // one waiting for a terminal that does not read gives up now), and so does reading: the
    // keys are the shell's now, and a read from the background would stop the process.
    output_->pausePaints(true);
    const auto held = output_->hold();
    if (reader_) reader_->hold(true);
    if (undo_.any()) giveBackHeld(WriteClock::now() + kEndPatience, keepShells);
}

bool Run::resume() {
    // Continued in the background (bg): the terminal stays the shell's until we find ourselves
    // in the foreground (fg). Taking it now would only be stopped by SIGTTOU.
    if (!input_->inForeground()) return resumeInBackground();
    {
        const auto held = output_->hold();
        const bool givenBack = !undo_.any();
        // Held all along, the terminal is taken again only if something changed it meanwhile
        // (a shell sets its own attributes back when a job stops).
        if (!input_->enterRawModeAgain()) return !givenBack;  // given back, raw mode refused
        if (givenBack && drawsInline()) {
            // The shell has written below the rows given back: the frames go below that. The
            // reader is held, so the answer is ours to read; keys typed with it are dropped.
            // The watcher waits no longer than the end would, to come back to SIGTERM.
            const auto by = WriteClock::now() + kEndPatience;
            std::string typed;
            const std::int64_t firstRow = learnFirstRow(typed, kEndPatience, by);
            if (firstRow > 0) output_->writeHeldBy(timer_->restartInline(firstRow), by);
        }
        takeModesHeld(WriteClock::now() + kEndPatience);
        output_->pausePaints(false);
        if (reader_) reader_->hold(false);
    }
    inbox_->push(ScreenLostMsg{});
    if (outputIsTerminal_) querySize(*inbox_, outputTerminal_.fd());
    return true;
}

bool Run::resumeInBackground() {
    bool givenBack = false;
    {
        const auto held = output_->hold();
        givenBack = !undo_.any();
    }
    if (givenBack) {
        // Gone while it was the shell's: the reader, held, cannot see it.
        if (!terminalGone(input_->fd())) return false;
        inbox_->pushError(terminalHungUp());
        return true;
    }
    // A terminal that has gone (its hang-up sends SIGCONT too) is the reader's to find, and one
    // that is not our controlling terminal has no foreground to wait for.
    if (!input_->inBackground()) return true;
    // Still held after a stop that could not be caught (SIGSTOP): the shell has the terminal
    // now, so it is given back as for SIGTSTP, leaving the attributes the shell has set.
    const TerminalStopsIgnored stopsIgnored;
    leaveTerminal(true);
    return false;
}

bool Run::startModel() {
    commands_ = std::make_unique<CommandRunner>(inbox_, commandFaultHandler());
    Cmd initCommand;
    if (!callModel([&] { initCommand = host_.init(); })) return false;
    runCommand(std::move(initCommand));
    if (!callModel([&] { host_.view(frame_); })) return false;
    frame_ = timer_->store(std::move(frame_));
    return true;
}

Status Run::endEarly(Error error) {
    finish(false);
    return error;
}

Status Run::endAfterLoop(Status loopError) {
    if (!loopError && !cancelled_) loopError = inbox_->pendingError();
    if (!loopError && !cancelled_) {
        if (!callModel([&] { host_.view(frame_); })) return endAfterLoopFault();
        frame_ = timer_->store(std::move(frame_));
    }
    // A fault reported while the loop ended counts as well.
    std::optional<Error> pending = inbox_->close();
    if (!loopError && pending) loopError = pending;
    const bool normal = !loopError && !cancelled_;
    finish(normal);
    if (normal) return std::nullopt;
    return loopError ? wrapError(kKilled, *loopError) : Error{std::string(kKilled)};
}

Status Run::loop() {
    using Clock = RepaintTimer::Clock;
    const PreciseWakeUps preciseWakeUps;
    // Whatever waits is taken from the inbox at once, so that a flood costs one lock per batch
    // rather than per message; the items are still handled one per turn, in order.
    Inbox::Batch taken;
    // The clock as read for the last store: the next turn follows at once, so in a flood the
    // clock is read once a message instead of twice.
    Clock::time_point storedAt = kNoTime;
    for (;;) {
        serveTimers(storedAt != kNoTime ? storedAt : Clock::now());
        storedAt = kNoTime;
        // A cancellation comes before anything still waiting, taken or not.
        if (inbox_->cancelled()) {
            cancelled_ = true;
            return std::nullopt;
        }
        if (taken.empty()) {
            const std::optional<RepaintTimer::Clock::time_point> wake = nextWake();
            // Whatever the wait ends with, a paint due at its end needs only to be written then.
            timer_->prepareDue();
            const Inbox::Item::Kind got = inbox_->takeAll(taken, wake);
            if (got == Inbox::Item::Kind::TimedOut) continue;
            if (got == Inbox::Item::Kind::Cancelled) {
                cancelled_ = true;
                return std::nullopt;
            }
        }
        // Handled where it lies in the batch: nothing is moved out of it for the turn.
        Inbox::Item& item = taken.take();
        Turn turn = handle(item);
        if (turn.ended) return std::move(turn.error);
        storedAt = turn.storedAt;
        if (item.input) {
            taken.giveBack(std::move(item.msg));
        } else {
            item.msg.reset();  // a command's result, freed now rather than with the batch
        }
    }
}

void Run::serveTimers(RepaintTimer::Clock::time_point now) {
    // Looked at on every turn, so a stream of messages holds up neither.
    delayed_.expireDue(now);
    timer_->paintDue(now);
}

std::optional<RepaintTimer::Clock::time_point> Run::nextWake() {
    std::optional<RepaintTimer::Clock::time_point> until = delayed_.nextWake();
    if (const auto due = timer_->due(); due && (!until || *due < *until)) until = due;
    return until;
}

Run::Turn Run::handle(Inbox::Item& item) {
    if (item.kind == Inbox::Item::Kind::Error) return {true, std::move(item.error)};
    // When the message counts as handled, for the tick its frame is painted at.
    RepaintTimer::Clock::time_point at = kNoTime;
    // Input is never one of the runner's own messages: a flood of keys goes straight on to
    // Update without being asked after each of them. What the client sends is its model's alone.
    if (!item.input && !item.sent) {
        if (!resolveDelayed(item.msg, at)) return {};
        if (std::optional<Turn> done = handleRunnerMessage(item.msg)) return std::move(*done);
    }
    return updateAndStore(item.msg, at);
}

bool Run::resolveDelayed(Msg& msg, RepaintTimer::Clock::time_point& at) {
    if (const auto* finished = msgAs<DelayedCommands::FinishedMsg>(msg)) {
        std::optional<DelayedCommands::Finished> done = delayed_.take(finished->id);
        if (!done) return false;
        // Making the message is the delayed command's own work: a fault in it is one in a
        // command.
        try {
            msg = done->command.yield(done->ranOut);
        } catch (...) {
            commandFaultHandler()(describeCurrentException());
            return false;
        }
        at = done->at;
    }
    // A command that yielded nothing.
    return msg.has_value();
}

std::optional<Run::Turn> Run::handleRunnerMessage(const Msg& msg) {
    if (msgAs<QuitMsg>(msg)) return Turn{true, std::nullopt};
    if (msgAs<InterruptMsg>(msg)) return Turn{true, kInterrupted};
    if (const BatchMsg* batch = msgAs<BatchMsg>(msg)) {
        for (const Cmd& command : batch->commands) runCommand(command);
        return Turn{};
    }
    if (msgAs<ScreenLostMsg>(msg)) {
        timer_->repaintInFull(RepaintTimer::Clock::now());
        return Turn{};
    }
    if (const WindowSizeMsg* size = msgAs<WindowSizeMsg>(msg)) timer_->resize(*size);
    return std::nullopt;
}

Run::Turn Run::updateAndStore(const Msg& msg, RepaintTimer::Clock::time_point at) {
    // A fault ends the loop without an error of its own: the fault is the run's error.
    Cmd command;
    if (!callModel([&] { command = host_.update(msg); })) return {true, std::nullopt};
    runCommand(std::move(command));
    if (!callModel([&] { host_.view(frame_); })) return {true, std::nullopt};
    // In a flood most frames replace one that waits for a tick still well ahead. While the
    // coarse clock's bound is before that tick and before every delayed deadline, the frame is
    // stored as it would be at any time up to the bound, and the next turn's timers, served at
    // the bound, find nothing due, as they would at the time itself: the clock, which costs more
    // than the rest of the store, is not read.
    if (at == kNoTime) {
        // Without a bound, the latest time there is: no waiting frame's tick is after it.
        const RepaintTimer::Clock::time_point latest = clockBound_.latest();
        if (delayed_.nothingDueBy(latest) && timer_->replaceWaiting(frame_, latest))
            return {false, std::nullopt, latest};
    }
    const RepaintTimer::Clock::time_point storedAt = RepaintTimer::Clock::now();
    // The frame this one replaced comes back, so that in a flood two strings take turns and no
    // frame is allocated.
    frame_ = timer_->store(std::move(frame_), at != kNoTime ? at : storedAt);
    return {false, std::nullopt, storedAt};
}

void Run::runCommand(Cmd command) {
    if (!command) return;
    // Quit and batch need no thread: they go to the loop, or straight on to their commands.
    if (command.target<QuitCommand>()) {
        inbox_->push(QuitMsg{});
        return;
    }
    if (const BatchCommand* batch = command.target<BatchCommand>()) {
        for (const Cmd& each : batch->commands) runCommand(each);
        return;
    }
    if (const DelayedCommand* delayed = command.target<DelayedCommand>()) {
        delayed_.add(*delayed);
        return;
    }
    commands_->run(std::move(command));
}

void Run::finish(bool normal) {
    // Ending from the background (kill %1 on a stopped job) must never stop the process again.
    const TerminalStopsIgnored stopsIgnored;
    output_->limitWaits(std::chrono::steady_clock::now() + kEndPatience);
    inbox_->close();
    signals_->stop();
    if (commands_) commands_->stop();
    if (reader_) {
        reader_->stop();
        if (normal) reader_->waitStopped(kReaderPatience);
    }
    restoreTerminal(normal);
    endChildProcesses();
    // A stop that came during the end has waited for the terminal to be given back.
    signals_->releaseStops();
    endingSignals_.reset();
    input_->close();
}

void Run::restoreTerminal(bool normal) {
    // The last paint is dropped while the terminal is given back (a suspended run ending).
    timer_->stop(normal);
    const auto held = output_->hold();
    if (normal && !undo_.leaveInline.empty())
        undo_.leaveInline = timer_->leaveInline(options_.keepLastFrame);
    giveBackHeld();
}

Status Run::endAfterLoopFault() {
    finish(false);
    if (!fault_) return wrapError(kKilled, kPanic);  // never: the loop ends so only with a fault
    output_->write(faultReport(kLoopFaultHeading, fault_->description));
    writeWithin(STDERR_FILENO, fault_->trace.text(), kEndPatience);
    return wrapError(kKilled, kPanic);
}

}  // namespace

Status detail::runHost(ModelHost& host, const RunOptions& options) {
    Run run(host, options);
    return run.execute();
}

}  // namespace searchbox::runtime
