// Models changed in place: the two shapes told apart at compile time, the host changing an
// in-place model without a copy where a value model is replaced, and real runs in a forked child
// under a pseudo-terminal: a model that cannot be copied at all, View after each Update seeing
// what it changed, and a fault in an in-place Update still a fault.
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
// Update must give a command back, and View must only read the model.
static_assert(!InPlaceModel<NoCommand> && !ValueModel<NoCommand>);
static_assert(!InPlaceModel<MutableView> && !ValueModel<MutableView>);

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

    detail::HostOf<BothForms> both(BothForms{});
    (void)both.update(Msg(0));
    EXPECT_EQ(both.view(), "1");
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
