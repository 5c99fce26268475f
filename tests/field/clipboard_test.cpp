// The clipboard: the choice of program from WAYLAND_DISPLAY and PATH, and the paste command run
// against fake clipboard programs in a temporary directory.
#include "field/clipboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "field/field_messages.h"
#include "field/run_program.h"

namespace sb::field {
namespace {

namespace fs = std::filesystem;
using terminal::Msg;
using terminal::msgAs;

// A temporary directory that holds fake programs; removed at the end of the test.
class FakePrograms {
  public:
    // mkdtemp overwrites the six X's in the buffer it is given, so the pattern has to be a
    // writable local string and not a literal.
    FakePrograms() {
        std::string pattern = (fs::temp_directory_path() / "searchbox-clipboard-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        EXPECT_FALSE(dir_.empty());
    }
    // The error_code overload of remove_all reports a failure without throwing, so a failed
    // clean-up cannot throw out of the destructor.
    ~FakePrograms() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // A copy would hold the same directory, and the first of the two to be destroyed would delete
    // the programs under the other.
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    std::string path() const { return dir_.string(); }

    // A shell script with the given body, made executable unless told otherwise.
    std::string add(const std::string& name, const std::string& body, bool executable = true,
                    const fs::path& inside = {}) {
        const fs::path dir = inside.empty() ? dir_ : dir_ / inside;
        fs::create_directories(dir);
        const fs::path file = dir / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before its mode is set and before a test can run it.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        ::chmod(file.c_str(), executable ? 0755 : 0644);
        return file.string();
    }

  private:
    fs::path dir_;
};

// One row of the table below. The executables set is the whole file system as far as the choice
// can see, and its entries must match the queried paths character for character.
struct ChoiceCase {
    const char* what;
    std::string wayland;
    std::string path;
    std::set<std::string> executables;
    std::vector<std::string> command;  // empty: unavailable
    std::string program;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's description in
// place of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.what;
}

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, PicksTheProgram) {
    const ChoiceCase& c = GetParam();
    // Stands in for the real file check, so the table needs no files on disk. Holding the row by
    // reference is fine because the parameter outlives the test body.
    const auto isExecutable = [&c](const std::string& p) { return c.executables.count(p) > 0; };
    const ClipboardChoice choice = chooseClipboard(c.wayland, c.path, isExecutable);
    // Even when nothing is available the choice still carries the PowerShell command, so callers
    // have to look at the available flag and not at whether the command is empty. The program path
    // is left unchecked for these rows.
    if (c.command.empty()) {
        EXPECT_FALSE(choice.available);
        EXPECT_EQ(choice.command, (std::vector<std::string>{"powershell.exe", "Get-Clipboard"}));
        return;
    }
    EXPECT_TRUE(choice.available);
    EXPECT_EQ(choice.command, c.command);
    EXPECT_EQ(choice.program, c.program);
}

const std::vector<std::string> kWlPaste = {"wl-paste", "--no-newline"};
const std::vector<std::string> kXclip = {"xclip", "-out", "-selection", "clipboard"};
const std::vector<std::string> kXsel = {"xsel", "--output", "--clipboard"};

// The rows fix two orders. The kind of program outranks the position in PATH: with /a/xsel and
// /b/xclip on "/a:/b", xclip wins although /a comes first. Among directories that hold the same
// program, the earlier one wins. Programs that need a partner may find it in another directory, as
// with /w/powershell.exe and /c/clip.exe. The row with "/b/" expects the query "/b/xclip", since
// "/b//xclip" would not be in the set.
INSTANTIATE_TEST_SUITE_P(
    Cases, Choice,
    ::testing::Values(
        ChoiceCase{"wayland with both wl programs",
                   "wayland-0",
                   "/b",
                   {"/b/wl-paste", "/b/wl-copy", "/b/xclip"},
                   kWlPaste,
                   "/b/wl-paste"},
        ChoiceCase{"wayland with only wl-paste falls to xclip",
                   "wayland-0",
                   "/a:/b",
                   {"/a/wl-paste", "/b/xclip"},
                   kXclip,
                   "/b/xclip"},
        ChoiceCase{"wl programs without wayland are not used",
                   "",
                   "/b",
                   {"/b/wl-paste", "/b/wl-copy", "/b/xsel"},
                   kXsel,
                   "/b/xsel"},
        ChoiceCase{"xclip before xsel", "", "/a:/b", {"/a/xsel", "/b/xclip"}, kXclip, "/b/xclip"},
        ChoiceCase{
            "the first directory wins", "", "/a:/b", {"/a/xclip", "/b/xclip"}, kXclip, "/a/xclip"},
        ChoiceCase{"termux needs both programs",
                   "",
                   "/t",
                   {"/t/termux-clipboard-get", "/t/termux-clipboard-set"},
                   {"termux-clipboard-get"},
                   "/t/termux-clipboard-get"},
        ChoiceCase{"termux-clipboard-get alone", "", "/t", {"/t/termux-clipboard-get"}, {}, ""},
        ChoiceCase{"powershell needs clip.exe", "", "/w", {"/w/powershell.exe"}, {}, ""},
        ChoiceCase{"powershell and clip.exe",
                   "",
                   "/w:/c",
                   {"/w/powershell.exe", "/c/clip.exe"},
                   {"powershell.exe", "Get-Clipboard"},
                   "/w/powershell.exe"},
        ChoiceCase{"nothing present", "wayland-0", "/usr/bin:/bin", {}, {}, ""},
        ChoiceCase{"an empty PATH", "", "", {"/xclip"}, {}, ""},
        ChoiceCase{"a relative entry is not searched",
                   "",
                   "bin:.:/b",
                   {"bin/xclip", "./xclip", "/b/xsel"},
                   kXsel,
                   "/b/xsel"},
        ChoiceCase{"an empty entry is not searched",
                   "",
                   ":/b:",
                   {"/xclip", "xclip", "/b/xsel"},
                   kXsel,
                   "/b/xsel"},
        ChoiceCase{"a trailing slash", "", "/b/", {"/b/xclip"}, kXclip, "/b/xclip"}));

TEST(Choice, TheLastChoiceCutsTwoBytes) {
    // The names are captured by value because the parameter is gone once this outer lambda
    // returns, while the predicate is still to be called.
    const auto only = [](std::set<std::string> names) {
        return [names](const std::string& p) { return names.count(p) > 0; };
    };
    EXPECT_TRUE(
        chooseClipboard("", "/w", only({"/w/powershell.exe", "/w/clip.exe"})).cutLastTwoBytes);
    EXPECT_FALSE(chooseClipboard("", "/w", only({"/w/xclip"})).cutLastTwoBytes);
}

// Leaves out the predicate, so the real file check runs. wl-paste is a proper executable, but its
// partner wl-copy exists just as a directory, so the Wayland pair fails and xclip is taken.
TEST(Choice, FindsRealExecutablesInATemporaryPath) {
    FakePrograms bin;
    bin.add("wl-paste", "exit 0");
    bin.add("xclip", "exit 0");
    bin.add("xsel", "exit 0", false);                                  // not executable
    fs::create_directories(fs::path(bin.path()) / "sub" / "wl-copy");  // a directory, not a file
    // The sub directory has to be on the path too, otherwise the directory named wl-copy would
    // never be met and the case would prove nothing.
    const std::string path = bin.path() + ":" + bin.path() + "/sub";

    const ClipboardChoice choice = chooseClipboard("wayland-0", path);
    EXPECT_EQ(choice.command, kXclip);
    EXPECT_EQ(choice.program, bin.path() + "/xclip");

    EXPECT_TRUE(isExecutableFile(bin.path() + "/xclip"));
    EXPECT_FALSE(isExecutableFile(bin.path() + "/xsel"));
    EXPECT_FALSE(isExecutableFile(bin.path() + "/sub/wl-copy"));
    EXPECT_FALSE(isExecutableFile(bin.path() + "/missing"));

    EXPECT_FALSE(chooseClipboard("", bin.path() + "/sub").available);
}

TEST(Choice, ARelativePathEntryIsNotSearchedInTheCurrentDirectory) {
    FakePrograms here;
    here.add("xclip", "echo hijacked");
    // The current directory belongs to the whole process, so it is put back before the checks and
    // before the temporary directory is removed.
    const fs::path previous = fs::current_path();
    fs::current_path(here.path());
    const ClipboardChoice relative = chooseClipboard("", ".");
    // A lone colon makes two empty entries, which a shell would read as the current directory,
    // where a runnable xclip is waiting.
    const ClipboardChoice empty = chooseClipboard("", ":");
    fs::current_path(previous);
    EXPECT_FALSE(relative.available);
    EXPECT_FALSE(empty.available);
}

// The command's first element stays "xclip" whatever the script is called; the file that gets
// started is named by program.
ClipboardChoice fakeChoice(const std::string& program, bool cut = false) {
    return {true, {"xclip", "-out", "-selection", "clipboard"}, program, cut};
}

// Uses EXPECT because ASSERT needs a function that returns void. A message of another type records
// a failure and yields an empty string, so a test that expects empty text still fails on a paste
// error.
std::string pastedText(const Msg& msg) {
    const auto* text = msgAs<PasteTextMsg>(msg);
    EXPECT_NE(text, nullptr);
    return text ? text->text : "";
}

std::string pasteError(const Msg& msg) {
    const auto* error = msgAs<PasteErrorMsg>(msg);
    EXPECT_NE(error, nullptr);
    return error ? error->error.text : "";
}

TEST(PasteCommand, UnavailableGivesTheFixedText) {
    const Msg msg = pasteCommand(chooseClipboard("", ""))();
    EXPECT_EQ(pasteError(msg),
              "No clipboard utilities available. Please install xsel, xclip, wl-clipboard or "
              "Termux:API add-on for termux-clipboard-get/set.");
}

TEST(PasteCommand, YieldsTheProgramsOutputWithItsArguments) {
    FakePrograms bin;
    // The redirection covers the second printf alone, so standard output is exactly "hello\n", and
    // the test also shows that the final newline is kept.
    const std::string program = bin.add("xclip", R"(printf 'hello\n'; printf '%s|' "$0" "$@" >&2)");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(program))()), "hello\n");

    // Printing a bar after each argument makes the boundaries visible, and shows that "xclip", the
    // first element of the command, does not arrive as an argument.
    const std::string args = bin.add("args", R"(printf '%s|' "$@")");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(args))()), "-out|-selection|clipboard|");
}

TEST(PasteCommand, StandardErrorIsKeptApart) {
    FakePrograms bin;
    const std::string program = bin.add("xclip", "echo secret-from-stderr >&2; printf text");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(program))()), "text");
}

TEST(PasteCommand, ANonZeroExitIsAPasteError) {
    FakePrograms bin;
    // Writes some output before failing, so the test shows that partial text is not pasted; the
    // error carries both the exit status and what the program wrote to standard error.
    const std::string program = bin.add("xclip", "printf partial; echo 'no selection' >&2; exit 3");
    const std::string error = pasteError(pasteCommand(fakeChoice(program))());
    EXPECT_NE(error.find("exit status 3"), std::string::npos) << error;
    EXPECT_NE(error.find("no selection"), std::string::npos) << error;

    // $$ is the shell's own process id, so the script ends by a signal and has no exit status to
    // report.
    const std::string killed = bin.add("killed", "kill -9 $$");
    EXPECT_NE(pasteError(pasteCommand(fakeChoice(killed))()).find("signal 9"), std::string::npos);
}

TEST(PasteCommand, AProgramThatCannotStartIsAPasteError) {
    FakePrograms bin;
    EXPECT_FALSE(pasteError(pasteCommand(fakeChoice(bin.path() + "/missing"))()).empty());
    const std::string notExecutable = bin.add("plain", "exit 0", false);
    EXPECT_FALSE(pasteError(pasteCommand(fakeChoice(notExecutable))()).empty());
}

TEST(PasteCommand, StandardInputIsEmpty) {
    FakePrograms bin;
    // cat would wait forever on a terminal; from /dev/null it ends at once.
    const std::string program = bin.add("xclip", "cat; printf done");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(program))()), "done");
}

// The cut goes by length and does not look at the bytes: "abc\r\n" loses its line ending and
// leaves "abc", "xy" becomes empty, and the single byte "x" is too short to cut and stays whole.
TEST(PasteCommand, TheLastChoiceCutsTheLastTwoBytes) {
    FakePrograms bin;
    const std::string crlf = bin.add("crlf", R"(printf 'abc\r\n')");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(crlf, true))()), "abc");
    const std::string one = bin.add("one", "printf x");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(one, true))()), "x");
    const std::string two = bin.add("two", "printf xy");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(two, true))()), "");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(crlf, false))()), "abc\r\n");
}

TEST(RunProgram, LargeOutputOnBothStreamsDoesNotStall) {
    FakePrograms bin;
    // Far more than a pipe holds, on both streams, interleaved.
    const std::string program =
        bin.add("big",
                "i=0; while [ $i -lt 2000 ]; do "
                "printf '%0100d\\n' $i; printf '%0100d\\n' $i >&2; i=$((i+1)); done");
    // The second argument is the full argument list, beginning with the program's own name.
    auto result = runProgram(program, {"big"});
    ASSERT_TRUE(result.ok()) << result.error().text;
    // 2000 lines of 100 zero-padded digits and a newline make 202000 bytes on each stream. Reading
    // one stream to its end before the other would hang, because the script would block on the
    // full second pipe.
    EXPECT_EQ(result.value().output.size(), 2000u * 101);
    EXPECT_EQ(result.value().errorOutput.size(), 2000u * 101);
    EXPECT_EQ(result.value().exitStatus, 0);
}

TEST(RunProgram, TheProgramStartsWithoutBlockedOrIgnoredSignals) {
    FakePrograms bin;
    // With exec, cat replaces the shell in the same process, so /proc/self/status describes the
    // very process that runProgram started.
    const std::string program = bin.add("status", "exec cat /proc/self/status");
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGWINCH);
    // A blocked signal mask and ignored signals are both inherited through fork and exec, so
    // without a reset in the child they would show up in its status.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    auto result = runProgram(program, {"status"});
    ::signal(SIGPIPE, oldPipe);
    // The mask and the SIGPIPE handler are restored before the first ASSERT after the run, since a
    // failing ASSERT returns at once and would leave them changed for later tests.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_NE(result.value().output.find("SigBlk:\t0000000000000000"), std::string::npos)
        << result.value().output;
    // SIGPIPE is bit 12 of the ignored set.
    const std::string& status = result.value().output;
    const std::size_t ignored = status.find("SigIgn:\t");
    ASSERT_NE(ignored, std::string::npos);
    // The label "SigIgn:\t" is 8 characters long and is followed by 16 hexadecimal digits. Signal
    // n sits at bit n - 1, so an ignored SIGPIPE, number 13, would show as 0x1000.
    const unsigned long long mask = std::stoull(status.substr(ignored + 8, 16), nullptr, 16);
    // Tests this one bit and not the whole mask, because other signals may already have been
    // ignored when the test process itself was started.
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << status;
}

}  // namespace
}  // namespace sb::field
