// The program as a job of a real interactive bash under a pseudo-terminal: stopped from outside,
// it gives the terminal back as an end does and the shell's prompt comes back on the normal
// screen; brought back with fg it takes the terminal again and repaints the box as it was;
// continued with bg it leaves the terminal alone; a stopped job that is terminated ends as Done
// without writing; started with & it waits for fg without a byte, and ends at once on the
// signals sent to it there; a storm of stops and continues needs one fg; a stop just after q or
// an uncatchable one never leaves the terminal taken; ctrl+z typed while it runs is a key.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/forked_run.h"
#include "support/pty_session.h"
#include "support/search_session.h"
#include "support/vterm_screen.h"

namespace searchbox {
namespace {

namespace fs = std::filesystem;
using test::endsWithWholePaint;
using test::kColumns;
using test::kFieldRow;
using test::kRows;
using test::kValueColumn;
using test::PtySession;
using test::VtermScreen;

constexpr std::string_view kStart = test::kStartSequences;
constexpr std::string_view kEnd = test::kEndSequences;
constexpr std::string_view kEnterAlternate = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternate = "\x1b[?1049l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kHideCursor = "\x1b[?25l";
// Readline turns bracketed paste on while it reads a line and off before a command runs.
constexpr std::string_view kShellPasteOn = "\x1b[?2004h";
constexpr std::string_view kShellPasteOff = "\x1b[?2004l";
constexpr std::string_view kPrompt = "$ ";
constexpr char kCtrlZ = '\x1a';

// Bytes as a failure message shows them: escapes and line ends spelled out, at most the last
// 2000 of them.
std::string visible(std::string_view bytes) {
    std::string shown = bytes.size() > 2000 ? "..." : "";
    if (bytes.size() > 2000) bytes.remove_prefix(bytes.size() - 2000);
    for (const char c : bytes) {
        if (c == '\x1b') {
            shown += "\\e";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else {
            shown += c;
        }
    }
    return shown;
}

// The bytes with the shell's own mode sequences taken out: what is left of a stretch of the
// shell's output holds an escape only when someone else wrote to the terminal.
std::string withoutShellModes(std::string_view bytes) {
    std::string rest;
    while (!bytes.empty()) {
        if (bytes.starts_with(kShellPasteOn) || bytes.starts_with(kShellPasteOff)) {
            bytes.remove_prefix(kShellPasteOn.size());
            continue;
        }
        rest += bytes.front();
        bytes.remove_prefix(1);
    }
    return rest;
}

// What a user sees on a terminal with two screens: the shell's normal screen, the alternate one
// (cleared whenever it is entered, as xterm does), which of them shows and whether the cursor
// is shown. Built from the whole output each time.
class TerminalView {
  public:
    explicit TerminalView(std::string_view output) : normal_(kColumns, kRows) {
        VtermScreen* current = &normal_;
        for (;;) {
            const std::size_t mode = output.find("\x1b[?");
            current->write(output.substr(0, mode));
            if (mode == std::string_view::npos) break;
            output.remove_prefix(mode);
            if (output.starts_with(kEnterAlternate)) {
                alternate_ = std::make_unique<VtermScreen>(kColumns, kRows);
                current = alternate_.get();
                output.remove_prefix(kEnterAlternate.size());
                continue;
            }
            if (output.starts_with(kLeaveAlternate)) {
                current = &normal_;
                output.remove_prefix(kLeaveAlternate.size());
                continue;
            }
            if (output.starts_with(kShowCursor)) cursorShown_ = true;
            if (output.starts_with(kHideCursor)) cursorShown_ = false;
            current->write(output.substr(0, 3));
            output.remove_prefix(3);
        }
        onAlternate_ = current != &normal_;
    }

    bool onAlternate() const { return onAlternate_; }
    bool cursorShown() const { return cursorShown_; }
    const VtermScreen& normal() const { return normal_; }
    // The alternate screen as it was last left or shows now; null when it was never entered.
    const VtermScreen* alternate() const { return alternate_.get(); }
    const VtermScreen& shown() const { return onAlternate_ ? *alternate_ : normal_; }

  private:
    VtermScreen normal_;
    std::unique_ptr<VtermScreen> alternate_;
    bool onAlternate_ = false;
    bool cursorShown_ = true;
};

// The cells in which the program's screen differs from an earlier one, the first few of them,
// leaving out the field's cursor cell: its blink phase is the moment's. Where the terminal's own
// cursor stands counts for nothing either, as it is hidden while the program runs.
std::string differencesButTheCursor(const TerminalView& view, const VtermScreen& earlier,
                                    int cursorColumn) {
    if (!view.onAlternate()) return "the alternate screen does not show\n";
    const std::string all = view.shown().differences(earlier);
    const std::string cursorCell =
        "row " + std::to_string(kFieldRow) + " column " + std::to_string(cursorColumn) + ":";
    std::string kept;
    int lines = 0;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\n', at) + 1;
        const std::string_view line = std::string_view(all).substr(at, end - at);
        at = end;
        if (line.starts_with("cursor differs") || line.starts_with(cursorCell)) continue;
        if (++lines <= 10) kept += line;
    }
    if (lines > 10) kept += "and " + std::to_string(lines - 10) + " more cells\n";
    return kept;
}

// Where a paint ends in the bytes from `from` (the position after its "ESC [ <rows> ; H", which
// puts the cursor at the start of its last row), or npos when no whole paint starts there.
std::size_t wholePaintEnd(std::string_view bytes, std::size_t from) {
    if (bytes.substr(from, 3) != "\x1b[H") return std::string_view::npos;
    for (std::size_t csi = bytes.find("\x1b[", from + 3); csi != std::string_view::npos;
         csi = bytes.find("\x1b[", csi + 2)) {
        const std::size_t digits = bytes.find_first_not_of("0123456789", csi + 2);
        if (digits != std::string_view::npos && digits > csi + 2 && bytes.substr(digits, 2) == ";H")
            return digits + 2;
    }
    return std::string_view::npos;
}

bool boxShown(const TerminalView& view) {
    return view.onAlternate() && view.shown().columnOf(0, U'\u250F') == 21;
}

// The field's value as the screen shows it, up to the box's right edge, without trailing spaces.
std::string fieldValue(const VtermScreen& screen) {
    constexpr std::string_view kLead = "\u2503 > ";
    const std::string row = screen.rowText(kFieldRow);
    const std::size_t lead = row.find(kLead);
    if (lead == std::string::npos) return "";
    const std::string value = row.substr(lead + kLead.size(), 30);
    return value.substr(0, value.find_last_not_of(' ') + 1);
}

// The state letters of the process's threads as /proc shows them (R, S, T, ...), one each.
std::string threadStates(pid_t pid) {
    std::string states;
    std::error_code error;
    for (const fs::directory_entry& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size()) states += line[close + 2];
    }
    return states;
}

// Every thread of the process is in one of the states: "T" for stopped, "ST" for asleep or
// stopped, with none running.
bool allThreadsIn(pid_t pid, std::string_view states) {
    const std::string now = threadStates(pid);
    return !now.empty() && now.find_first_not_of(states) == std::string::npos;
}

// How many entries /proc/<pid>/<dir> holds: "task" for threads, "fd" for descriptors.
int countEntries(pid_t pid, const std::string& dir) {
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/" + dir, error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

bool processGone(pid_t pid) {
    std::error_code error;
    return !fs::exists("/proc/" + std::to_string(pid), error);
}

bool runsTheProgram(pid_t pid) {
    std::error_code error;
    return fs::equivalent("/proc/" + std::to_string(pid) + "/exe", SEARCHBOX_BINARY, error);
}

// The shell's child that runs the program, once it has been executed.
std::optional<pid_t> programChildOf(pid_t shell) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        // ") <state> <ppid> ..."
        const std::size_t ppid = line.find(' ', close + 2);
        if (ppid == std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (std::stol(line.substr(ppid + 1)) == shell && runsTheProgram(pid)) return pid;
    }
    return std::nullopt;
}

// The status bash gives job 1 running the program in its last report line
// ("[1]+  Stopped   <command>"), or nothing when there is no such line.
std::optional<std::string> reportedStatus(std::string_view transcript) {
    constexpr std::string_view kJob = "[1]+  ";
    const std::size_t job = transcript.rfind(kJob);
    if (job == std::string_view::npos) return std::nullopt;
    const std::size_t command = transcript.find(SEARCHBOX_BINARY, job);
    if (command == std::string_view::npos) return std::nullopt;
    std::string status(transcript.substr(job + kJob.size(), command - job - kJob.size()));
    return status.substr(0, status.find_last_not_of(' ') + 1);
}

// The status `jobs -l` lists for job 1 running the process ("[1]+ <pid> Stopped (tty output)
// <command>", the pid right-aligned), which names the signal that stopped it; nothing when the
// job is not listed so.
std::optional<std::string> listedStatus(std::string_view listing, pid_t pid) {
    constexpr std::string_view kJob = "[1]+ ";
    const std::size_t job = listing.find(kJob);
    if (job == std::string_view::npos) return std::nullopt;
    const std::size_t digits = listing.find_first_not_of(' ', job + kJob.size());
    const std::string number = std::to_string(pid) + " ";
    if (digits == std::string_view::npos || listing.substr(digits, number.size()) != number)
        return std::nullopt;
    const std::size_t at = digits + number.size();
    const std::size_t command = listing.find(SEARCHBOX_BINARY, at);
    if (command == std::string_view::npos) return std::nullopt;
    std::string status(listing.substr(at, command - at));
    return status.substr(0, status.find_last_not_of(' ') + 1);
}

// An interactive bash with job control on its own pseudo-terminal at 80x24, with a plain "$ "
// prompt, no start-up files, no history file, no key bindings of the machine's and no mail
// notices; TERM is tmux's, so the program makes no background probe. Every command line is
// typed only once the shell waits at its prompt: typed earlier, the terminal would echo it
// ahead of the prompt.
class JobControl : public testing::Test {
  protected:
    void SetUp() override {
        shell_ = PtySession::spawn(
            {"/bin/bash", "--norc", "--noprofile", "-i"},
            test::quietOptions({"PS1=$ ", "PS0", "PROMPT_COMMAND", "TMOUT",
                                "HISTFILE=", "INPUTRC=/dev/null", "MAILCHECK=-1"}));
        ASSERT_NE(shell_, nullptr);
        ASSERT_TRUE(waitForPrompt()) << visible(shell_->output());
        const auto attributes = shell_->attributes();
        ASSERT_TRUE(attributes);
        shellAttributes_ = *attributes;
    }

    void TearDown() override {
        if (program_ > 0 && runsTheProgram(program_)) ::kill(program_, SIGKILL);
    }

    const std::string& output() const { return shell_->output(); }
    std::string sinceMark() const { return output().substr(mark_); }

    // The shell waits for a line: its prompt is the last thing it wrote, and came after the
    // line typed last.
    bool atPrompt() const {
        return output().size() >= promptAfter_ + kPrompt.size() && output().ends_with(kPrompt);
    }
    bool waitForPrompt() {
        return waitUntil([this] { return atPrompt(); });
    }
    // The output from here on belongs to the next step; a prompt counts only after it.
    void markHere() { mark_ = promptAfter_ = output().size(); }
    // Types the line at the prompt; false when the shell is not waiting at it.
    bool enter(std::string_view line) {
        if (!atPrompt()) return false;
        markHere();
        promptAfter_ += line.size();  // after the line's echo
        shell_->write(std::string(line) + "\r");
        return true;
    }
    // Enter on an empty line, for a prompt after what others wrote behind the last one.
    bool freshPrompt() {
        markHere();
        shell_->write("\r");
        if (!waitUntil([this] { return output().ends_with(kPrompt); })) return false;
        promptAfter_ = output().size() - kPrompt.size();
        return true;
    }
    // Types the line and waits for the next prompt: what the shell wrote meanwhile.
    std::optional<std::string> run(std::string_view line) {
        if (!enter(line) || !waitForPrompt()) return std::nullopt;
        return sinceMark();
    }

    template <class Done>
    bool waitForView(Done done) {
        const auto deadline = PtySession::Clock::now() + PtySession::kPatience;
        for (;;) {
            if (done(TerminalView(output()))) return true;
            if (PtySession::Clock::now() >= deadline) return false;
            shell_->readFor(std::chrono::milliseconds(20));
        }
    }
    template <class Done>
    bool waitUntil(Done done) {
        const auto deadline = PtySession::Clock::now() + PtySession::kPatience;
        while (!done()) {
            if (PtySession::Clock::now() >= deadline) return false;
            shell_->readFor(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Runs the program as a foreground job and waits for its box.
    void startProgram() {
        ASSERT_TRUE(enter(SEARCHBOX_BINARY)) << visible(output());
        ASSERT_TRUE(waitForView(boxShown)) << visible(sinceMark());
        ASSERT_TRUE(findProgram());
    }
    bool findProgram() {
        return waitUntil([this] {
            const std::optional<pid_t> pid = programChildOf(shell_->pid());
            if (pid) program_ = *pid;
            return pid.has_value();
        });
    }

    // Runs the program with & and waits until it waits in the background: running, every
    // thread asleep, nothing written, the terminal the shell's.
    void startInTheBackground() {
        const std::optional<std::string> started = run(std::string(SEARCHBOX_BINARY) + " &");
        ASSERT_TRUE(started) << visible(output());
        ASSERT_TRUE(findProgram());
        EXPECT_NE(started->find("[1] " + std::to_string(program_)), std::string::npos)
            << visible(*started);
        ASSERT_TRUE(waitUntil([this] { return allThreadsIn(program_, "S"); }))
            << "thread states " << threadStates(program_);
        const std::optional<std::string> listing = run("jobs -l");
        ASSERT_TRUE(listing) << visible(output());
        EXPECT_EQ(listedStatus(*listing, program_), "Running") << visible(*listing);
        EXPECT_EQ(withoutShellModes(output()).find('\x1b'), std::string::npos) << visible(output());
        expectTheShellsTerminal();
    }

    // Types into the field and waits until the text shows and its paint has been read whole.
    void typeIntoField(std::string_view text) {
        typed_ += text;
        shell_->write(text);
        ASSERT_TRUE(waitForView([this](const TerminalView& view) {
            return endsWithWholePaint(output()) && view.onAlternate() &&
                   fieldValue(view.shown()) == typed_;
        })) << TerminalView(output()).shown().rowText(kFieldRow);
    }

    // The shell's prompt on the normal screen with the cursor shown after it, and the terminal
    // attributes the shell had before the program ran.
    void expectTheShellsTerminal() {
        const TerminalView view(output());
        EXPECT_FALSE(view.onAlternate()) << "the alternate screen still shows";
        EXPECT_TRUE(view.cursorShown()) << "the cursor is still hidden";
        const VTermPos cursor = view.normal().cursor();
        EXPECT_EQ(view.normal().rowText(cursor.row), "$" + std::string(kColumns - 1, ' '));
        EXPECT_EQ(cursor.col, 2);
        for (int row = 0; row < kRows; ++row)
            EXPECT_EQ(view.normal().columnOf(row, U'\u250F'), -1) << "the box on row " << row;
        const auto attributes = shell_->attributes();
        ASSERT_TRUE(attributes);
        EXPECT_TRUE(test::sameAttributes(*attributes, shellAttributes_));
    }

    // SIGTSTP from outside: after any blink paint already on its way, the program writes the
    // end's sequences and nothing else, and stops as that signal stops it; the shell takes over
    // on its normal screen.
    void stopFromOutside() {
        ASSERT_TRUE(waitUntil([this] { return endsWithWholePaint(output()); }));
        shownBeforeStop_ = output();
        markHere();
        ASSERT_EQ(::kill(program_, SIGTSTP), 0);
        ASSERT_TRUE(waitForPrompt()) << visible(sinceMark());
        const std::string afterStop = sinceMark();
        std::size_t own = 0;
        for (std::size_t end = wholePaintEnd(afterStop, 0); end != std::string::npos;
             end = wholePaintEnd(afterStop, own))
            own = end;
        // The shell's report of the stop starts on a line of its own.
        EXPECT_EQ(afterStop.substr(own, kEnd.size() + 2), std::string(kEnd) + "\r\n")
            << "the program wrote other bytes than the end's: " << visible(afterStop);
        EXPECT_EQ(reportedStatus(afterStop), "Stopped") << visible(afterStop);
        // Stopped by SIGTSTP itself, not by SIGSTOP or SIGTTOU.
        const std::optional<std::string> listing = run("jobs -l");
        ASSERT_TRUE(listing) << visible(output());
        EXPECT_EQ(listedStatus(*listing, program_), "Stopped") << visible(*listing);
        expectTheShellsTerminal();
    }

    // fg: raw mode and the start's sequences, then one paint from the top that brings back the
    // box exactly as it was before the stop; a key typed then reaches the field.
    void bringToForeground() {
        ASSERT_TRUE(enter("fg")) << visible(output());
        const TerminalView before(shownBeforeStop_);
        ASSERT_NE(before.alternate(), nullptr);
        const int cursor = kValueColumn + static_cast<int>(typed_.size());
        ASSERT_TRUE(waitForView([&](const TerminalView& view) {
            return differencesButTheCursor(view, *before.alternate(), cursor).empty();
        })) << differencesButTheCursor(TerminalView(output()), *before.alternate(), cursor)
            << visible(sinceMark());
        const std::string afterFg = sinceMark();
        const std::size_t start = afterFg.find(kStart);
        ASSERT_NE(start, std::string::npos) << visible(afterFg);
        EXPECT_EQ(afterFg.substr(start + kStart.size(), 3), "\x1b[H");
        EXPECT_EQ(withoutShellModes(afterFg.substr(0, start)).find('\x1b'), std::string::npos)
            << "written before the start's sequences: " << visible(afterFg.substr(0, start));
        const auto attributes = shell_->attributes();
        ASSERT_TRUE(attributes);
        EXPECT_TRUE(test::isRaw(*attributes));
        ASSERT_NO_FATAL_FAILURE(typeIntoField("+"));
    }

    // bg: continued in the background, the job writes nothing and leaves the terminal as the
    // shell has it. Once none of its threads runs, it has dealt with its continue, whether it
    // sleeps or has been stopped again (bash's fg sends SIGCONT only to a stopped job).
    void continueInBackground() {
        const std::optional<std::string> transcript = run("bg");
        ASSERT_TRUE(transcript) << visible(output());
        EXPECT_NE(transcript->find(std::string("[1]+ ") + SEARCHBOX_BINARY + " &"),
                  std::string::npos)
            << visible(*transcript);
        EXPECT_TRUE(waitUntil([this] { return allThreadsIn(program_, "ST"); }))
            << "thread states " << threadStates(program_);
        EXPECT_EQ(withoutShellModes(sinceMark()).find('\x1b'), std::string::npos)
            << visible(sinceMark());
        expectTheShellsTerminal();
    }

    // q: the program ends with status 0 and the shell's terminal is back as it was.
    void quitWithStatusZero() {
        markHere();
        shell_->write("q");
        ASSERT_TRUE(waitForPrompt()) << visible(sinceMark());
        EXPECT_NE(sinceMark().find(kEnd), std::string::npos) << visible(sinceMark());
        expectTheShellsTerminal();
        const std::optional<std::string> status = run("echo \"status $?\"");
        ASSERT_TRUE(status) << visible(output());
        EXPECT_NE(status->find("status 0\r\n"), std::string::npos) << visible(*status);
    }

    std::unique_ptr<PtySession> shell_;
    termios shellAttributes_{};
    // Where the output of the step at hand starts, and where a prompt would count from.
    std::size_t mark_ = 0;
    std::size_t promptAfter_ = 0;
    pid_t program_ = -1;
    std::string typed_;
    std::string shownBeforeStop_;
};

enum class Step { Stop, Foreground, Background };

struct Route {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Route& route, std::ostream* out) {
    *out << route.name;
}

class JobControlRoute : public JobControl, public testing::WithParamInterface<Route> {};

// Each route stops and continues the running program its own way, then quits it with q.
TEST_P(JobControlRoute, GivesTheTerminalBackWhileStoppedAndTakesItAgainInTheForeground) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(typeIntoField("abc"));
    for (const Step step : GetParam().steps) {
        switch (step) {
            case Step::Stop:
                ASSERT_NO_FATAL_FAILURE(stopFromOutside());
                break;
            case Step::Foreground:
                ASSERT_NO_FATAL_FAILURE(bringToForeground());
                break;
            case Step::Background:
                ASSERT_NO_FATAL_FAILURE(continueInBackground());
                break;
        }
    }
    quitWithStatusZero();
}

INSTANTIATE_TEST_SUITE_P(
    Shell, JobControlRoute,
    testing::Values(Route{"StopThenFg", {Step::Stop, Step::Foreground}},
                    Route{"StopThenBgThenFg", {Step::Stop, Step::Background, Step::Foreground}},
                    Route{"StoppedTwice",
                          {Step::Stop, Step::Foreground, Step::Stop, Step::Foreground}}),
    [](const testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

// bash's kill sends SIGTERM and then SIGCONT to a stopped job. The terminal was given back at the
// stop, so the program ends from the background at once, as Done, without a byte.
TEST_F(JobControl, TerminatingAStoppedJobEndsItAsDoneWithoutWriting) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(typeIntoField("abc"));
    ASSERT_NO_FATAL_FAILURE(stopFromOutside());
    const std::size_t afterStop = output().size();

    ASSERT_TRUE(enter("kill %1")) << visible(output());
    const bool gone = waitUntil([this] { return processGone(program_); });
    EXPECT_EQ(withoutShellModes(output().substr(afterStop)).find('\x1b'), std::string::npos)
        << "written after the stop: " << visible(output().substr(afterStop));
    ASSERT_TRUE(gone) << "the program is still there, thread states " << threadStates(program_);
    ASSERT_TRUE(waitForPrompt()) << visible(sinceMark());
    // The shell reports the ended job at the first prompt after it noticed; at this one at the
    // latest.
    const std::optional<std::string> listing = run("jobs");
    ASSERT_TRUE(listing) << visible(output());
    EXPECT_EQ(reportedStatus(output().substr(afterStop)), "Done")
        << visible(output().substr(afterStop));
    const std::optional<std::string> nothingLeft = run("jobs");
    ASSERT_TRUE(nothingLeft) << visible(output());
    EXPECT_EQ(nothingLeft->find("[1]"), std::string::npos) << visible(*nothingLeft);
    EXPECT_EQ(withoutShellModes(output().substr(afterStop)).find('\x1b'), std::string::npos);
    expectTheShellsTerminal();
}

// Started with &, the program looks for the foreground before it touches the terminal: it
// writes nothing and waits, running (not stopped by SIGTTOU); fg lets it start, and q ends it as
// usual.
TEST_F(JobControl, StartedInTheBackgroundItWaitsForFg) {
    ASSERT_NO_FATAL_FAILURE(startInTheBackground());
    ASSERT_TRUE(enter("fg")) << visible(output());
    ASSERT_TRUE(waitForView([](const TerminalView& view) {
        return boxShown(view) &&
               view.shown().rowText(kFieldRow).find("> Search") != std::string::npos;
    })) << visible(sinceMark());
    quitWithStatusZero();
}

// Stopped while it waits in the background, it stops there with nothing taken, as any process
// would; fg then starts it in full and it keeps running.
TEST_F(JobControl, StoppedWhileItWaitsInTheBackgroundFgStillStartsIt) {
    ASSERT_NO_FATAL_FAILURE(startInTheBackground());
    ASSERT_TRUE(run("kill -TSTP %1")) << visible(output());
    ASSERT_TRUE(waitUntil([this] { return allThreadsIn(program_, "T"); }))
        << "thread states " << threadStates(program_);
    const std::optional<std::string> listing = run("jobs -l");
    ASSERT_TRUE(listing) << visible(output());
    EXPECT_EQ(listedStatus(*listing, program_), "Stopped") << visible(*listing);
    EXPECT_EQ(withoutShellModes(output()).find('\x1b'), std::string::npos) << visible(output());

    ASSERT_TRUE(enter("fg")) << visible(output());
    ASSERT_TRUE(waitForView([](const TerminalView& view) {
        return boxShown(view) &&
               view.shown().rowText(kFieldRow).find("> Search") != std::string::npos;
    })) << visible(sinceMark());
    ASSERT_NO_FATAL_FAILURE(typeIntoField("x"));
    EXPECT_EQ(threadStates(program_).find('T'), std::string::npos)
        << "thread states " << threadStates(program_);
    quitWithStatusZero();
}

// How a program waiting in the background must end on each signal a user sends it there: as it
// would in the foreground, with nothing written to the terminal but the error line of SIGINT.
struct BackgroundEnd {
    const char* name;
    const char* signal;        // as kill names it
    const char* report;        // bash's report of the ended job
    std::string_view written;  // what the program leaves on the terminal
};

void PrintTo(const BackgroundEnd& end, std::ostream* out) {
    *out << end.name;
}

class EndedInTheBackground : public JobControl,
                             public testing::WithParamInterface<BackgroundEnd> {};

TEST_P(EndedInTheBackground, EndsAtOnceWithoutWriting) {
    const BackgroundEnd& end = GetParam();
    ASSERT_NO_FATAL_FAILURE(startInTheBackground());
    const std::size_t from = output().size();
    ASSERT_TRUE(enter(std::string("kill -") + end.signal + " %1")) << visible(output());
    ASSERT_TRUE(waitUntil([this] { return processGone(program_); }))
        << "the program is still there, thread states " << threadStates(program_);
    ASSERT_TRUE(freshPrompt()) << visible(output());
    ASSERT_TRUE(run("jobs")) << visible(output());
    const std::string after = output().substr(from);
    EXPECT_EQ(reportedStatus(after), end.report) << visible(after);
    EXPECT_EQ(withoutShellModes(after).find('\x1b'), std::string::npos) << visible(after);
    if (!end.written.empty()) {
        EXPECT_NE(after.find(end.written), std::string::npos) << visible(after);
    }
    expectTheShellsTerminal();
}

INSTANTIATE_TEST_SUITE_P(
    Shell, EndedInTheBackground,
    testing::Values(BackgroundEnd{"Term", "TERM", "Done", ""},
                    BackgroundEnd{"Int", "INT", "Exit 1",
                                  "Error: program was killed: program was interrupted\r\n"},
                    BackgroundEnd{"Hup", "HUP", "Hangup", ""}),
    [](const testing::TestParamInfo<BackgroundEnd>& info) { return std::string(info.param.name); });

// GNU timeout, when it is not the job's leader, puts itself and the program in a group of their
// own in the background: the program waits there without a byte, and timeout's SIGTERM ends it,
// so the shell gets its prompt back with timeout's status.
TEST_F(JobControl, UnderTimeoutInTheBackgroundTheShellGetsItsPromptBack) {
    const std::optional<std::string> transcript =
        run(std::string("sh -c 'timeout 2 ") + SEARCHBOX_BINARY + "'");
    ASSERT_TRUE(transcript) << "no prompt after timeout's end: " << visible(output());
    EXPECT_EQ(withoutShellModes(*transcript).find('\x1b'), std::string::npos)
        << visible(*transcript);
    const std::optional<std::string> status = run("echo \"status $?\"");
    ASSERT_TRUE(status) << visible(output());
    EXPECT_NE(status->find("status 124\r\n"), std::string::npos) << visible(*status);
    expectTheShellsTerminal();
}

// A storm of stops and continues from outside, ending with a stop: each stop that a later
// SIGCONT overtook is dropped, so one fg gives a program that runs and has its screen back,
// with no more threads or descriptors than before.
TEST_F(JobControl, OneFgAfterAStormOfStopsAndContinuesRunsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(typeIntoField("abc"));
    ASSERT_TRUE(waitUntil([this] { return endsWithWholePaint(output()); }));
    shownBeforeStop_ = output();
    const int threads = countEntries(program_, "task");
    const int descriptors = countEntries(program_, "fd");
    markHere();
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(::kill(program_, SIGTSTP), 0);
        ASSERT_EQ(::kill(program_, SIGCONT), 0);
    }
    ASSERT_EQ(::kill(program_, SIGTSTP), 0);
    ASSERT_TRUE(waitUntil([this] { return allThreadsIn(program_, "T") && atPrompt(); }))
        << "thread states " << threadStates(program_) << visible(sinceMark());

    ASSERT_NO_FATAL_FAILURE(bringToForeground());
    // Still running a while later: no stale stop is left to replay.
    shell_->readFor(std::chrono::milliseconds(500));
    EXPECT_EQ(threadStates(program_).find('T'), std::string::npos)
        << "thread states " << threadStates(program_);
    ASSERT_NO_FATAL_FAILURE(typeIntoField("d"));
    EXPECT_EQ(countEntries(program_, "task"), threads);
    EXPECT_EQ(countEntries(program_, "fd"), descriptors);
    quitWithStatusZero();
}

// SIGTSTP just after q: the stop comes while the end gives the terminal back, or just before q
// is read (q then goes to the shell). Wherever it lands, the process never stops with the
// terminal taken: once it has stopped, the shell's screen and attributes are back, and fg lets
// it end with status 0.
TEST_F(JobControl, AStopJustAfterQNeverLeavesTheTerminalTaken) {
    const int delaysMicroseconds[] = {0, 100, 250, 500, 750, 1000, 2000, 4000, 8000, 16000};
    for (const int delay : delaysMicroseconds) {
        SCOPED_TRACE("SIGTSTP " + std::to_string(delay) + " us after q");
        ASSERT_NO_FATAL_FAILURE(startProgram());
        markHere();
        shell_->write("q");
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(program_, SIGTSTP);
        const auto settled = [this] {
            return processGone(program_) ||
                   (allThreadsIn(program_, "T") &&
                    (output().ends_with(kPrompt) || output().ends_with("$ q")));
        };
        ASSERT_TRUE(waitUntil(settled)) << visible(sinceMark());
        if (!processGone(program_)) {
            const TerminalView view(output());
            EXPECT_FALSE(view.onAlternate()) << "stopped on the alternate screen";
            EXPECT_TRUE(view.cursorShown()) << "stopped with the cursor hidden";
            const auto attributes = shell_->attributes();
            ASSERT_TRUE(attributes);
            EXPECT_TRUE(test::sameAttributes(*attributes, shellAttributes_))
                << "stopped with the terminal's attributes not the shell's";
            EXPECT_EQ(reportedStatus(sinceMark()), "Stopped") << visible(sinceMark());
            // Stopped before it read q: the shell has it, and the program still runs after fg.
            const bool qForTheShell = output().ends_with("$ q");
            if (qForTheShell) {
                ASSERT_TRUE(freshPrompt()) << visible(output());
            }
            ASSERT_TRUE(enter("fg")) << visible(output());
            if (qForTheShell) {
                ASSERT_TRUE(waitForView(boxShown)) << visible(sinceMark());
                shell_->write("q");
            }
        }
        ASSERT_TRUE(waitForPrompt()) << visible(sinceMark());
        const std::optional<std::string> status = run("echo \"status $?\"");
        ASSERT_TRUE(status) << visible(output());
        EXPECT_NE(status->find("status 0\r\n"), std::string::npos) << visible(*status);
        expectTheShellsTerminal();
        ASSERT_TRUE(waitUntil([this] { return processGone(program_); }));
    }
}

// SIGSTOP cannot be caught: the program stops with the terminal taken. Continued with bg, it
// finds itself in the background with the terminal still taken: it gives it back as for a
// stop, leaves the shell's attributes alone, paints nothing more and is not stopped by the keys
// typed at the shell; fg then takes it again and repaints it in full.
TEST_F(JobControl, ContinuedInTheBackgroundAfterSigstopItGivesTheTerminalBack) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(typeIntoField("abc"));
    ASSERT_TRUE(waitUntil([this] { return endsWithWholePaint(output()); }));
    shownBeforeStop_ = output();
    markHere();
    ASSERT_EQ(::kill(program_, SIGSTOP), 0);
    ASSERT_TRUE(waitForPrompt()) << visible(sinceMark());

    ASSERT_TRUE(enter("bg")) << visible(output());
    ASSERT_TRUE(waitUntil([this] { return sinceMark().find(kEnd) != std::string::npos; }))
        << "the terminal was not given back: " << visible(sinceMark());
    // The blink would repaint twice a second: nothing more comes from the program.
    shell_->readFor(std::chrono::milliseconds(1500));
    const std::string afterGiveBack = sinceMark().substr(sinceMark().find(kEnd) + kEnd.size());
    EXPECT_EQ(withoutShellModes(afterGiveBack).find('\x1b'), std::string::npos)
        << visible(afterGiveBack);
    // A key typed at the shell is the shell's: the program is not stopped for reading it.
    ASSERT_TRUE(freshPrompt()) << visible(output());
    EXPECT_TRUE(waitUntil([this] { return allThreadsIn(program_, "S"); }))
        << "thread states " << threadStates(program_);
    expectTheShellsTerminal();

    ASSERT_NO_FATAL_FAILURE(bringToForeground());
    quitWithStatusZero();
}

// In raw mode the terminal sends ctrl+z to the program as a byte instead of stopping it: the
// field is left as it was and q still quits.
TEST_F(JobControl, CtrlZIsAKeyAndDoesNotStopTheProgram) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(typeIntoField("ab"));
    const std::size_t from = output().size();
    shell_->write(std::string(1, kCtrlZ));
    // A key typed after it shows that the program read on.
    ASSERT_NO_FATAL_FAILURE(typeIntoField("c"));
    EXPECT_EQ(threadStates(program_).find('T'), std::string::npos);
    EXPECT_EQ(output().find("Stopped", from), std::string::npos) << visible(output().substr(from));
    EXPECT_TRUE(TerminalView(output()).onAlternate());
    quitWithStatusZero();
}

}  // namespace
}  // namespace searchbox
