// Models changed in place: the two shapes and the two forms of View told apart at compile time,
// the host changing an in-place model without a copy where a value model is replaced and handing
// a model that views into a string that string emptied, and real runs in a forked child under a
// pseudo-terminal: a model that cannot be copied at all, View after each Update seeing what it
// changed, frames viewed into the runner's string painted in turn, and a fault in an in-place
// Update still a fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "searchbox/core/command.h"
#include "searchbox/input/key_event.h"
#include "searchbox/runtime/runner.h"
#include "support/forked_run.h"
#include "support/pty_session.h"

namespace searchbox::runtime {

using namespace searchbox::core;
using namespace searchbox::input;
namespace {

using test::PtySession;
using test::quietTerminal;

// Counts the copies made of it, wherever it is held.
struct CopyCount {
    static inline int copies = 0;
    CopyCount() = default;
    CopyCount(const CopyCount&) { ++copies; }
    CopyCount& operator=(const CopyCount&) {
        ++copies;
        return *this;
    }
    CopyCount(CopyCount&&) noexcept = default;
    CopyCount& operator=(CopyCount&&) noexcept = default;
    ~CopyCount() = default;
};

struct ValueCounter {
    CopyCount count;
    int n = 0;
    Cmd Init() const { return {}; }
    std::pair<ValueCounter, Cmd> Update(const Msg&) const {
        ValueCounter next = *this;
        ++next.n;
        return {std::move(next), Cmd{}};
    }
    std::string View() const { return std::to_string(n); }
};

struct InPlaceCounter {
    CopyCount count;
    int n = 0;
    Cmd Init() { return {}; }
    Cmd Update(const Msg&) {
        ++n;
        return {};
    }
    std::string View() const { return std::to_string(n); }
};

// A value model handed itself by move; its const form, for callers that keep the model, is left
// alone by run.
struct MovedValueCounter {
    CopyCount count;
    int n = 0;
    Cmd Init() const { return {}; }
    std::pair<MovedValueCounter, Cmd> Update(const Msg&) const& { return {*this, Cmd{}}; }
    std::pair<MovedValueCounter, Cmd> Update(const Msg&) && {
        ++n;
        return {std::move(*this), Cmd{}};
    }
    std::string View() const { return std::to_string(n); }
};

// Only the form qualified &&: a model that cannot be updated without giving itself up.
struct OnlyMoved {
    std::unique_ptr<int> held = std::make_unique<int>(0);
    Cmd Init() const { return {}; }
    std::pair<OnlyMoved, Cmd> Update(const Msg&) && {
        ++*held;
        return {std::move(*this), Cmd{}};
    }
    std::string View() const { return std::to_string(*held); }
};

// Both forms: the one a non-const model calls, in place, is the one run uses.
struct BothForms {
    int n = 0;
    Cmd Init() const { return {}; }
    std::pair<BothForms, Cmd> Update(const Msg&) const { return {BothForms{n + 100}, {}}; }
    Cmd Update(const Msg&) {
        ++n;
        return {};
    }
    std::string View() const { return std::to_string(n); }
};

// A value model as run has always taken it, with nothing const.
struct LooseValue {
    Cmd Init() { return {}; }
    std::pair<LooseValue, Cmd> Update(const Msg&) { return {*this, Cmd{}}; }
    std::string View() { return ""; }
};

struct NoCommand {
    Cmd Init() const { return {}; }
    void Update(const Msg&) {}
    std::string View() const { return ""; }
};

struct MutableView {
    Cmd Init() { return {}; }
    Cmd Update(const Msg&) { return {}; }
    std::string View() { return ""; }
};

// Views into the runner's string, as a value and in place; the second offers the returning form
// too, which run leaves alone.
struct ValueIntoFrame {
    int n = 0;
    Cmd Init() const { return {}; }
    std::pair<ValueIntoFrame, Cmd> Update(const Msg&) const { return {ValueIntoFrame{n + 1}, {}}; }
    void View(std::string& frame) const { frame += "value " + std::to_string(n); }
};

struct InPlaceIntoFrame {
    int n = 0;
    Cmd Init() { return {}; }
    Cmd Update(const Msg&) {
        ++n;
        return {};
    }
    void View(std::string& frame) const { frame += "in place " + std::to_string(n); }
    std::string View() const { return "the returning form"; }
};

// A View(frame) that changes the model, or gives something back, is not the buffer form.
struct MutableViewIntoFrame {
    Cmd Init() { return {}; }
    Cmd Update(const Msg&) { return {}; }
    void View(std::string&) {}
};

struct NoCopies {
    std::unique_ptr<int> held;
    Cmd Init() { return {}; }
    Cmd Update(const Msg&) { return {}; }
    std::string View() const { return ""; }
};

static_assert(ValueModel<ValueCounter> && !InPlaceModel<ValueCounter>);
static_assert(InPlaceModel<InPlaceCounter> && !ValueModel<InPlaceCounter>);
static_assert(InPlaceModel<NoCopies>);
static_assert(InPlaceModel<BothForms>);
static_assert(ValueModel<LooseValue> && !InPlaceModel<LooseValue>);
static_assert(ValueModel<MovedValueCounter> && !InPlaceModel<MovedValueCounter>);
static_assert(ValueModel<OnlyMoved> && !InPlaceModel<OnlyMoved>);
// Update must give a command back, and View must only read the model.
static_assert(!InPlaceModel<NoCommand> && !ValueModel<NoCommand>);
static_assert(!InPlaceModel<MutableView> && !ValueModel<MutableView>);
static_assert(ViewsInto<ValueIntoFrame> && ValueModel<ValueIntoFrame>);
static_assert(ViewsInto<InPlaceIntoFrame> && InPlaceModel<InPlaceIntoFrame>);
static_assert(!ViewsInto<MutableViewIntoFrame> && !InPlaceModel<MutableViewIntoFrame>);
static_assert(!ViewsInto<InPlaceCounter>);

TEST(ModelShapes, AnInPlaceModelIsChangedWithoutACopyAndAValueModelReplaced) {
    CopyCount::copies = 0;
    detail::HostOf<InPlaceCounter> inPlace(InPlaceCounter{});
    for (int i = 0; i < 3; ++i) (void)inPlace.update(Msg(i));
    EXPECT_EQ(inPlace.view(), "3");
    EXPECT_EQ(CopyCount::copies, 0);

    // The value form copies on every message: what the in-place form is for.
    detail::HostOf<ValueCounter> value(ValueCounter{});
    for (int i = 0; i < 3; ++i) (void)value.update(Msg(i));
    EXPECT_EQ(value.view(), "3");
    EXPECT_EQ(CopyCount::copies, 3);

    // Handed over by move, the value form copies nothing either.
    CopyCount::copies = 0;
    detail::HostOf<MovedValueCounter> moved(MovedValueCounter{});
    for (int i = 0; i < 3; ++i) (void)moved.update(Msg(i));
    EXPECT_EQ(moved.view(), "3");
    EXPECT_EQ(CopyCount::copies, 0);
    detail::HostOf<OnlyMoved> onlyMoved(OnlyMoved{});
    for (int i = 0; i < 2; ++i) (void)onlyMoved.update(Msg(i));
    EXPECT_EQ(onlyMoved.view(), "2");

    detail::HostOf<BothForms> both(BothForms{});
    (void)both.update(Msg(0));
    EXPECT_EQ(both.view(), "1");
}

// The host hands a model that views into a string the runner's string emptied, with the memory
// of the frame it held kept; a model that returns its frame replaces what the string held.
TEST(ModelShapes, AModelThatViewsIntoAStringGetsItEmptiedWithItsMemoryKept) {
    std::string frame(1000, 'x');
    const char* const memory = frame.data();

    detail::HostOf<ValueIntoFrame> value(ValueIntoFrame{});
    (void)value.update(Msg(0));
    value.view(frame);
    EXPECT_EQ(frame, "value 1");
    EXPECT_EQ(frame.data(), memory);

    detail::HostOf<InPlaceIntoFrame> inPlace(InPlaceIntoFrame{});
    (void)inPlace.update(Msg(0));
    (void)inPlace.update(Msg(0));
    inPlace.view(frame);
    EXPECT_EQ(frame, "in place 2");
    EXPECT_EQ(frame.data(), memory);
    EXPECT_EQ(inPlace.view(), "in place 2");

    detail::HostOf<InPlaceCounter> returning(InPlaceCounter{});
    returning.view(frame);
    EXPECT_EQ(frame, "0");
}

void writeLine(const std::string& line) {
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

// What the model's Update left and what each View saw, in turn: "U<n>" and "V<n>".
std::string gLog;

// A picker that cannot be copied: its lines are held through a unique_ptr. "j" moves down,
// "boom" changes the model and then throws, "q" quits.
struct Picker {
    std::unique_ptr<std::vector<std::string>> lines;
    int cursor = 0;

    Cmd Init() { return {}; }
    Cmd Update(const Msg& msg) {
        const KeyEvent* key = msgAs<KeyEvent>(msg);
        if (!key) return {};
        if (keyNameIs(*key, "q")) return quit();
        if (keyNameIs(*key, "[boom]")) {
            cursor = 99;
            throw std::runtime_error("boom in place");
        }
        if (keyNameIs(*key, "j") && cursor + 1 < static_cast<int>(lines->size())) ++cursor;
        gLog += "U" + std::to_string(cursor) + " ";
        return {};
    }
    std::string View() const {
        gLog += "V" + std::to_string(cursor) + " ";
        return "at " + (*lines)[static_cast<std::size_t>(cursor)];
    }
};

Picker makePicker() {
    Picker picker;
    picker.lines = std::make_unique<std::vector<std::string>>();
    for (int i = 0; i < 10; ++i) picker.lines->push_back("line" + std::to_string(i));
    return picker;
}

// The run as main makes it, reporting the error and the final model's cursor.
int runPicker() {
    RunResult<Picker> result = run(makePicker(), RunOptions{.altScreen = true});
    writeLine("RESULT cursor " + std::to_string(result.model.cursor) + " log " + gLog + "\n");
    if (!result.error) return 0;
    writeLine("Error: " + result.error->text + "\n");
    return 1;
}

TEST(RunnerInPlace, ViewAfterEachUpdateSeesWhatItChanged) {
    auto session = PtySession::forkFunction(runPicker, quietTerminal());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("at line0"));
    // One key a write: typed together they would be one text event.
    for (const char* line : {"at line1", "at line2", "at line3"}) {
        session->write("j");
        ASSERT_TRUE(session->waitFor(line));
    }
    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    const std::string& out = session->output();
    const std::size_t result = out.find("RESULT cursor 3 log ");
    ASSERT_NE(result, std::string::npos) << out;
    // Every Update is followed by a View of the model it left, before anything else.
    const std::string log = out.substr(result + 20, out.find('\n', result) - result - 20);
    EXPECT_NE(log.find("U1 V1 U2 V2 U3 V3 "), std::string::npos) << log;
    for (std::size_t at = log.find('U'); at != std::string::npos; at = log.find('U', at + 1)) {
        const std::string update = log.substr(at + 1, log.find(' ', at) - at - 1);
        EXPECT_EQ(log.compare(log.find(' ', at) + 1, update.size() + 1, "V" + update), 0) << log;
    }
}

// A value model drawn through the runner's string: each frame a row longer or shorter than the
// one before, "q" quits.
struct GrowingRows {
    int n = 0;
    Cmd Init() const { return {}; }
    std::pair<GrowingRows, Cmd> Update(const Msg& msg) const {
        const KeyEvent* key = msgAs<KeyEvent>(msg);
        if (key && keyNameIs(*key, "q")) return {*this, quit()};
        return {GrowingRows{key && keyNameIs(*key, "j") ? n + 1 : n}, {}};
    }
    void View(std::string& frame) const {
        frame += "frame " + std::to_string(n);
        if (n % 2 == 1) frame += "\n" + std::string(70, '#');
    }
};

int runGrowingRows() {
    RunResult<GrowingRows> result = run(GrowingRows{}, RunOptions{.altScreen = true});
    writeLine("RESULT n " + std::to_string(result.model.n) + "\n");
    return result.error ? 1 : 0;
}

TEST(RunnerInPlace, FramesViewedIntoTheRunnersStringArePaintedInTurn) {
    auto session = PtySession::forkFunction(runGrowingRows, quietTerminal());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("frame 0"));
    for (const char* frame : {"frame 1", "frame 2", "frame 3"}) {
        session->write("j");
        ASSERT_TRUE(session->waitFor(frame));
    }
    session->write("q");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0);
    const std::string& out = session->output();
    EXPECT_NE(out.find("RESULT n 3"), std::string::npos) << out;
    // The even frame after an odd one holds nothing of its long row: the row is erased below
    // the shorter frame, not painted again from a string that still held it.
    const std::size_t second = out.find("frame 2");
    ASSERT_NE(second, std::string::npos);
    const std::string afterSecond = out.substr(second, out.find("frame 3") - second);
    EXPECT_EQ(afterSecond.find('#'), std::string::npos) << afterSecond;
    EXPECT_NE(afterSecond.find("\x1b[J"), std::string::npos) << afterSecond;
}

TEST(RunnerInPlace, AFaultInAnInPlaceUpdateIsStillAFault) {
    const std::optional<termios> fresh = test::freshTerminalAttributes();
    ASSERT_TRUE(fresh);
    auto session = PtySession::forkFunction(runPicker, quietTerminal());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->waitFor("at line0"));
    session->write("\x1b[200~boom\x1b[201~");
    const auto status = session->waitExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 1);
    const auto after = session->attributes();
    ASSERT_TRUE(after);
    EXPECT_TRUE(test::sameAttributes(*after, *fresh));
    const std::string& out = session->output();
    const std::size_t end = out.rfind(test::kEndSequences);
    ASSERT_NE(end, std::string::npos) << out;
    const std::size_t report = out.find("Caught panic:\r\n\r\nboom in place\r\n");
    EXPECT_NE(report, std::string::npos) << out;
    EXPECT_GT(report, end);
    // The model comes back as far as the throwing Update got.
    EXPECT_NE(out.find("RESULT cursor 99 "), std::string::npos) << out;
    EXPECT_NE(out.find("Error: program was killed: program experienced a panic"), std::string::npos)
        << out;
}

}  // namespace
}  // namespace searchbox::runtime
