// The clipboard: the choice of program from WAYLAND_DISPLAY and PATH, the clipboard text built
// read by read against the whole output, and the paste command run against fake clipboard
// programs in a temporary directory.
#include "searchbox/clipboard/clipboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "field/clipboard/clipboard_text.h"
#include "field/clipboard/run_program.h"
#include "field/editing.h"
#include "field/sanitise.h"
#include "searchbox/core/child_processes.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/field/text_input.h"
#include "searchbox/text/utf8.h"
#include "support/processes.h"

namespace searchbox::clipboard {

using namespace searchbox::core;
using namespace searchbox::input;
using namespace searchbox::style;
using namespace searchbox::field;
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::Msg;
using core::msgAs;

// A temporary directory that holds fake programs; removed at the end of the test.
class FakePrograms {
  public:
    FakePrograms() {
        // mkdtemp writes the name it picked over the XXXXXX, so the pattern has to be a string
        // that can be changed.
        std::string pattern = (fs::temp_directory_path() / "searchbox-clipboard-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        EXPECT_FALSE(dir_.empty());
    }
    ~FakePrograms() {
        // The overload that takes an error code does not throw when removal fails, as a destructor
        // must not.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // A copy would remove the same directory a second time, while the first owner may still be
    // using it.
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    std::string path() const { return dir_.string(); }

    // A shell script with the given body, made executable unless told otherwise.
    std::string add(const std::string& name, const std::string& body, bool executable = true,
                    const fs::path& inside = {}) {
        const fs::path dir = inside.empty() ? dir_ : dir_ / inside;
        fs::create_directories(dir);
        const fs::path file = dir / name;
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before its mode is set and before it can be run.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        ::chmod(file.c_str(), executable ? 0755 : 0644);
        return file.string();
    }

  private:
    fs::path dir_;
};

// One row of the table: wayland and path go to chooseClipboard as they are, executables stands in
// for the file system, and command and program are what must come back.
struct ChoiceCase {
    const char* what;
    std::string wayland;
    std::string path;
    std::set<std::string> executables;
    std::vector<std::string> command;  // empty: unavailable
    std::string program;
};

// GoogleTest finds this by argument type and prints the case's description in place of the raw
// bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.what;
}

// The instantiated suite is called Cases/Choice, so the plain TEST(Choice, ...) tests below do not
// clash with this fixture.
class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, PicksTheProgram) {
    const ChoiceCase& c = GetParam();
    // The lookup compares whole strings, so it also checks how a directory and a name are joined:
    // "/b/" must give "/b/xclip" and not "/b//xclip".
    const auto isExecutable = [&c](const std::string& p) { return c.executables.count(p) > 0; };
    const ClipboardChoice choice = chooseClipboard(c.wayland, c.path, isExecutable);
    if (c.command.empty()) {
        EXPECT_FALSE(choice.available);
        // With nothing available the choice still carries the last candidate's command, and
        // callers have to look at available first.
        EXPECT_EQ(choice.command, (std::vector<std::string>{"powershell.exe", "Get-Clipboard"}));
        return;
    }
    EXPECT_TRUE(choice.available);
    EXPECT_EQ(choice.command, c.command);
    EXPECT_EQ(choice.program, c.program);
}

// Commands start with the bare program name, while ChoiceCase::program holds the full path found
// on PATH.
const std::vector<std::string> kWlPaste = {"wl-paste", "--no-newline"};
const std::vector<std::string> kXclip = {"xclip", "-out", "-selection", "clipboard"};
const std::vector<std::string> kXsel = {"xsel", "--output", "--clipboard"};

// Several rows list tempting wrong answers among the executables. With the path "bin:.:/b", both
// "bin/xclip" and "./xclip" count as executable, and xclip comes before xsel, so a search of
// relative entries would show up as the wrong command.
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

TEST(Choice, ADirectoryNamedTwiceIsLookedAtOnce) {
    // A multiset keeps repeats, so a directory searched twice shows up as a count of 2. The
    // predicate refuses everything, which drives the search through all the candidates.
    std::multiset<std::string> looked;
    const auto record = [&looked](const std::string& p) {
        looked.insert(p);
        return false;
    };
    // The five entries are two directories in different spellings: "/a", "/a/" and "/a//" are one,
    // "/b/" and "/b" the other.
    EXPECT_FALSE(chooseClipboard("wayland-0", "/a:/b/:/a/:/b:/a//", record).available);
    // wl-paste has nothing to pair with, so wl-copy is never looked for.
    for (const char* name :
         {"wl-paste", "xclip", "xsel", "termux-clipboard-get", "powershell.exe"}) {
        for (const char* dir : {"/a/", "/b/"}) {
            EXPECT_EQ(looked.count(std::string(dir) + name), 1u) << dir << name;
        }
    }
    // Five names in two directories make 10 looks. The total also rules out looks for wl-copy,
    // termux-clipboard-set and clip.exe, whose partners were not found.
    EXPECT_EQ(looked.size(), 10u);
}

TEST(Choice, TheLastChoiceCutsTwoBytes) {
    // The returned predicate holds its own copy of the names, because the parameter is gone once
    // this lambda returns.
    const auto only = [](std::set<std::string> names) {
        return [names](const std::string& p) { return names.count(p) > 0; };
    };
    EXPECT_TRUE(
        chooseClipboard("", "/w", only({"/w/powershell.exe", "/w/clip.exe"})).cutLastTwoBytes);
    EXPECT_FALSE(chooseClipboard("", "/w", only({"/w/xclip"})).cutLastTwoBytes);
}

TEST(Choice, FindsRealExecutablesInATemporaryPath) {
    FakePrograms bin;
    bin.add("wl-paste", "exit 0");
    bin.add("xclip", "exit 0");
    bin.add("xsel", "exit 0", false);                                  // not executable
    // Directories usually carry execute permission too, so a test of the mode bits alone would
    // take this one for the program wl-copy.
    fs::create_directories(fs::path(bin.path()) / "sub" / "wl-copy");  // a directory, not a file
    const std::string path = bin.path() + ":" + bin.path() + "/sub";

    // No predicate is passed here, so the files on disk decide. wl-paste is found but wl-copy is
    // not, and the choice falls to xclip.
    const ClipboardChoice choice = chooseClipboard("wayland-0", path);
    EXPECT_EQ(choice.command, kXclip);
    EXPECT_EQ(choice.program, bin.path() + "/xclip");

    EXPECT_TRUE(isExecutableFile(bin.path() + "/xclip"));
    EXPECT_FALSE(isExecutableFile(bin.path() + "/xsel"));
    EXPECT_FALSE(isExecutableFile(bin.path() + "/sub/wl-copy"));
    EXPECT_FALSE(isExecutableFile(bin.path() + "/missing"));

    // This path holds nothing but the directory named wl-copy, so no candidate is left.
    EXPECT_FALSE(chooseClipboard("", bin.path() + "/sub").available);
}

TEST(Choice, ARelativePathEntryIsNotSearchedInTheCurrentDirectory) {
    FakePrograms here;
    here.add("xclip", "echo hijacked");
    const fs::path previous = fs::current_path();
    // The current directory belongs to the whole process. It is put back before the expectations,
    // and before the destructor of `here` removes the directory.
    fs::current_path(here.path());
    const ClipboardChoice relative = chooseClipboard("", ".");
    // The path ":" consists of two empty entries, which a shell would read as the current
    // directory.
    const ClipboardChoice empty = chooseClipboard("", ":");
    fs::current_path(previous);
    EXPECT_FALSE(relative.available);
    EXPECT_FALSE(empty.available);
}

// The command is xclip's whatever script is run, so error texts name xclip even when the script is
// called "killed" or "args".
ClipboardChoice fakeChoice(const std::string& program, bool cut = false) {
    return {true, {"xclip", "-out", "-selection", "clipboard"}, program, cut};
}

std::string pastedText(const Msg& msg) {
    const auto* text = msgAs<PasteTextMsg>(msg);
    // A failed EXPECT does not stop the test, so the null case still needs an answer below. A
    // wrong message type is reported here even when the caller expects empty text.
    EXPECT_NE(text, nullptr);
    return text ? text->text : "";
}

std::string pasteError(const Msg& msg) {
    const auto* error = msgAs<PasteErrorMsg>(msg);
    EXPECT_NE(error, nullptr);
    return error ? error->error.text : "";
}

// What the field inserted before the clipboard text was built read by read: the whole output,
// the last two bytes cut for the last choice, sanitised up to the limit.
std::string wholeOutputText(std::string output, int charLimit, bool cut) {
    // Outputs of 0 or 1 byte stay whole; for them size() - 2 would wrap round to a huge length.
    if (cut && output.size() > 1) output.resize(output.size() - 2);
    // A limit of 0 means no limit, which becomes the largest size for sanitise.
    const std::size_t most =
        charLimit > 0 ? static_cast<std::size_t>(charLimit) : std::u32string::npos;
    return text::toUtf8(sanitise(output, most));
}

// Feeds the reads in order and calls finish once after the last, when a held-back tail or an
// unfinished character can be settled.
std::string builtText(const std::vector<std::string>& chunks, int charLimit, bool cut) {
    ClipboardText built(charLimit, cut);
    for (const std::string& chunk : chunks) built.take(chunk);
    return built.finish();
}

// The value a field holding `before` (cursor at the end) ends up with after inserting `utf8`.
std::u32string valueAfterInsert(const std::u32string& before, int charLimit,
                                const std::string& utf8) {
    TextInput field = makeTextInput();
    setCharLimit(field, charLimit);
    // The state is set directly, so `before` may be longer than the limit: three characters under
    // a limit of 1 or 2 give a field that is already over-full.
    FieldState& state = FieldAccess::of(field);
    state.value = before;
    // The position counts code points, as the value is a u32string, and not bytes.
    state.pos = static_cast<int>(before.size());
    insertText(state, utf8);
    return state.value;
}

// Pieces that sanitising and decoding treat each in their own way: plain and wide characters,
// line breaks and tabs, C0 and C1 controls, U+FFFD itself, and bytes that begin no character
// (stray continuations, overlong forms, surrogates, values above U+10FFFF, cut-short sequences).
const std::vector<std::string> kPieces = {"a",
                                          "q",
                                          " ",
                                          "\r",
                                          "\n",
                                          "\r\n",
                                          "\t",
                                          "\x1b",
                                          {'\0'},
                                          "\x7f",
                                          "\xc2\x85",
                                          "\xc2\xa0",
                                          "\xc3\xa9",
                                          "\xe2\x82\xac",
                                          "\xef\xbf\xbd",
                                          "\xf0\x9f\x98\x80",
                                          "\x80",
                                          "\xbf",
                                          "\xc0\xaf",
                                          "\xe0\x80\xaf",
                                          "\xed\xa0\x80",
                                          "\xf4\x90\x80\x80",
                                          "\xff",
                                          "\xe2\x82",
                                          "\xf0\x9f\x98",
                                          "\xc3"};

// Compares two ways to the same text: ClipboardText fed in pieces, and sanitise run once on the
// whole output. Where the reads happen to split the bytes must make no difference.
TEST(ClipboardText, ReadByReadGivesWhatTheWholeOutputGave) {
    // The fixed seed makes a failing round come back on the next run; the round number in the
    // message then finds it.
    std::mt19937 random(20240611);
    // Gives a number from 0 to n - 1. n must be at least 1, since 0 - 1 wraps round.
    const auto below = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 1000; ++round) {
        std::string output;
        // From 0 to 39 pieces, so an empty output can come up as well.
        const std::size_t pieces = below(40);
        for (std::size_t i = 0; i < pieces; ++i) output += kPieces[below(kPieces.size())];

        // One read, a byte at a time, and reads of random sizes (empty ones among them).
        std::vector<std::vector<std::string>> chunkings = {{output}, {}, {}};
        // Single bytes split each multi-byte character, and each CR LF, at every possible place.
        for (const char byte : output) chunkings[1].push_back(std::string(1, byte));
        for (std::size_t pos = 0; pos < output.size();) {
            // below(8) can give 0, which adds an empty read and leaves pos where it is. The loop
            // still ends, because later draws move it on.
            const std::size_t size = std::min(below(8), output.size() - pos);
            chunkings[2].push_back(output.substr(pos, size));
            pos += size;
        }

        // The limits run from none (0) through ones that cut most outputs short to 30, which many
        // outputs stay under.
        for (const int charLimit : {0, 1, 2, 5, 30}) {
            for (const bool cut : {false, true}) {
                // Worked out once for each limit and cut, then compared with all three ways of
                // splitting the same bytes.
                const std::string expected = wholeOutputText(output, charLimit, cut);
                for (const auto& chunks : chunkings) {
                    const std::string built = builtText(chunks, charLimit, cut);
                    ASSERT_EQ(built, expected) << "round " << round << " limit " << charLimit
                                               << " cut " << cut << " reads " << chunks.size();
                }
                // The field, whatever it already holds, inserts the same as from the output.
                std::string cutOutput = output;
                // The field takes raw bytes and knows nothing of the cut, so it is made here under
                // the same rule as in wholeOutputText.
                if (cut && cutOutput.size() > 1) cutOutput.resize(cutOutput.size() - 2);
                // With three characters present, a limit of 5 leaves room for two, and limits of 1
                // and 2 leave none. The built text was limited as if the field were empty, and
                // that must not change what goes in.
                for (const std::u32string& before : {std::u32string(), std::u32string(3, U'x')}) {
                    ASSERT_EQ(valueAfterInsert(before, charLimit, expected),
                              valueAfterInsert(before, charLimit, cutOutput))
                        << "round " << round << " limit " << charLimit << " cut " << cut;
                }
            }
        }
    }
}

TEST(ClipboardText, EdgesOfTheCutAndOfSplitCharacters) {
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        int charLimit;
        bool cut;
        std::string text;
    };
    // Some rows combine two rules. "a\xe2\x82\xac" less two bytes is "a\xe2", whose lone lead byte
    // is then dropped, leaving "a". "abcdef" less two bytes is "abcd", and the limit of 2 leaves
    // "ab". In the controls row the ESC takes no room, so the limit of 4 is filled by "[31m".
    const std::vector<Case> cases = {
        {"nothing at all", {}, 30, true, ""},
        {"one byte is not cut", {"x"}, 30, true, "x"},
        {"two bytes are all cut", {"x", "y"}, 30, true, ""},
        {"the cut spans reads", {"ab", "c\r", "\n"}, 30, true, "abc"},
        {"the cut takes half a character", {"a\xe2\x82", "\xac"}, 30, true, "a"},
        {"a character split over three reads",
         {"\xf0\x9f", "\x98", "\x80!"},
         30,
         false,
         "\xf0\x9f\x98\x80!"},
        {"a character cut short by the end is dropped", {"ok\xe2\x82"}, 30, false, "ok"},
        {"a split lead that turns out invalid", {"\xe2", "A"}, 30, false, "A"},
        {"CR LF is two spaces", {"a\r", "\nb\t", "c"}, 0, false, "a  b c"},
        {"controls are dropped and do not count", {"\x1b[31m", "red"}, 4, false, "[31m"},
        {"the limit counts characters, not bytes",
         {"\xc3\xa9\xc3\xa9\xc3\xa9"},
         2,
         false,
         "\xc3\xa9\xc3\xa9"},
        {"nothing after the limit is kept", {"abc", "def"}, 2, true, "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(builtText(c.chunks, c.charLimit, c.cut), c.text) << c.what;
}

TEST(PasteCommand, UnavailableGivesTheFixedText) {
    // pasteCommand returns a command; the last pair of parentheses runs it on this thread and
    // waits for its message.
    const Msg msg = pasteCommand(chooseClipboard("", ""))();
    EXPECT_EQ(pasteError(msg),
              "No clipboard utilities available. Please install xsel, xclip, wl-clipboard or "
              "Termux:API add-on for termux-clipboard-get/set.");
}

TEST(PasteCommand, YieldsTheProgramsOutputWithItsArguments) {
    FakePrograms bin;
    // The arguments go to standard error here, so they must not turn up in the pasted text.
    const std::string program = bin.add("xclip", R"(printf 'hello\n'; printf '%s|' "$0" "$@" >&2)");
    // The line feed at the end is not trimmed: sanitising turns it into a space.
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(program))()), "hello ");

    // "$@" leaves out the program's own name, so three of the command's four words are expected.
    const std::string args = bin.add("args", R"(printf '%s|' "$@")");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(args))()), "-out|-selection|clipboard|");
}

TEST(PasteCommand, StandardErrorIsKeptApart) {
    FakePrograms bin;
    // The two streams carry different words, so a mix-up would show in the text.
    const std::string program = bin.add("xclip", "echo secret-from-stderr >&2; printf text");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(program))()), "text");
}

TEST(PasteCommand, ANonZeroExitIsAPasteError) {
    FakePrograms bin;
    // Output written before the failure is given up: the message is an error and "partial" appears
    // nowhere in it. The line feed that echo adds to the error output is trimmed as well.
    const std::string program = bin.add("xclip", "printf partial; echo 'no selection' >&2; exit 3");
    const std::string error = pasteError(pasteCommand(fakeChoice(program))());
    EXPECT_EQ(error, "xclip failed: exit status 3: no selection");

    // The shell kills itself, so there is a signal to report in place of an exit status. It wrote
    // no error output, and the text therefore ends after the signal number.
    const std::string killed = bin.add("killed", "kill -9 $$");
    EXPECT_EQ(pasteError(pasteCommand(fakeChoice(killed))()), "xclip failed: killed by signal 9");
}

TEST(PasteCommand, AHugeOutputKeepsWhatTheLimitLetsIn) {
    FakePrograms bin;
    // 16 MiB, far past the limit: once the limit's characters are in, the program is ended, and
    // how it would have ended says nothing about the text.
    const std::string fine = bin.add("fine", "yes 0123456789 | head -c 16777216");
    // The limit of 30 is two runs of "0123456789 " at 11 characters each, which makes 22, plus 8
    // more.
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(fine), 30)()), "0123456789 0123456789 01234567");
    // The same output with a failing exit status must give the same text.
    const std::string failing = bin.add("failing", "yes 0123456789 | head -c 16777216; exit 4");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(failing), 30)()),
              "0123456789 0123456789 01234567");
    // 16 MiB that sanitising drops whole never fills the field: it is read to its end, and the
    // exit status decides.
    const std::string controls =
        bin.add("controls", "yes '' | tr '\\n' '\\001' | head -c 16777216; exit 4");
    EXPECT_EQ(pasteError(pasteCommand(fakeChoice(controls), 30)()), "xclip failed: exit status 4");
    // With no limit, everything is read.
    const std::string whole = bin.add("whole", "yes 0123456789 | head -c 1048576");
    // Each line feed becomes one space, so the text has as many bytes as the output: 1048576.
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(whole), 0)()).size(), 1048576u);
}

TEST(PasteCommand, OnlyTheStartOfAHugeErrorOutputIsKept) {
    FakePrograms bin;
    // "first words" goes to standard output and must be missing from the error, which quotes
    // standard error alone.
    const std::string program =
        bin.add("xclip", "printf 'first words '; yes 'more words' | head -c 16777216 >&2; exit 1");
    const std::string error = pasteError(pasteCommand(fakeChoice(program), 30)());
    // rfind with position 0 can match nowhere but at the start, so this is a test for a prefix.
    EXPECT_EQ(error.rfind("xclip failed: exit status 1: more words\nmore words", 0), 0u) << error;
    // The error output may take up 4096 bytes. The extra 64 leave room for the lead "xclip failed:
    // exit status 1: ", which is 29 characters long.
    EXPECT_LE(error.size(), 4096u + 64);
}

TEST(PasteCommand, AProgramThatCannotStartIsAPasteError) {
    // Two different failures to start: a path that does not exist, and a file that exists with
    // mode 0644.
    FakePrograms bin;
    EXPECT_EQ(pasteError(pasteCommand(fakeChoice(bin.path() + "/missing"))()),
              "cannot start xclip: no such file or directory");
    const std::string notExecutable = bin.add("plain", "exit 0", false);
    EXPECT_EQ(pasteError(pasteCommand(fakeChoice(notExecutable))()),
              "cannot start xclip: permission denied");
}

// Runs `body` in a forked child, so that the limits it sets stay there, and returns what it
// returned.
std::string inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The body hands back a string because a failed expectation inside the child would be
        // recorded in the child's memory and lost with it.
        const std::string result = body();
        // The exit status is 0 when the whole result was written. _exit then ends the child
        // without the exit handlers and buffered output it inherited from the test program.
        const ssize_t written = ::write(fds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[4096];
    // The read returns 0 once no write end is open, which is why the parent closes its own copy
    // first.
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Catches a child that crashed or could not hand over its result, which an empty string alone
    // would not tell.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return result;
}

// Flattens a message to text, so that it can cross the pipe from inChild and be compared in one
// expectation. The last return covers messages that are neither kind of paste result.
std::string describe(const Msg& msg) {
    if (const auto* text = msgAs<PasteTextMsg>(msg)) return "text: " + text->text;
    if (const auto* error = msgAs<PasteErrorMsg>(msg)) return "error: " + error->error.text;
    return "no paste message";
}

TEST(PasteCommand, RunningOutOfDescriptorsIsAPasteError) {
    FakePrograms bin;
    // The script is written before the limits are lowered, so that running out of descriptors
    // cannot spoil the set-up.
    const ClipboardChoice choice = fakeChoice(bin.add("xclip", "printf ok"));
    for (int spare = 0; spare <= 8; ++spare) {
        const std::string outcome = inChild([&] {
            // Room for `spare` more descriptors than are open now, only while the paste runs:
            // the sanitisers' own checks need descriptors too.
            const int lowestFree = ::open("/dev/null", O_RDONLY);
            ::close(lowestFree);
            // The usual limits are kept so that they can be put back before the child describes
            // the message and exits.
            rlimit usual{};
            ::getrlimit(RLIMIT_NOFILE, &usual);
            // open returns the lowest free number, and the soft limit is one above the highest
            // number allowed. If lowestFree is 5 and spare is 3, the numbers 5, 6 and 7 can still
            // be opened. The hard limit stays as it was, which lets the soft one be raised again.
            const rlimit few{static_cast<rlim_t>(lowestFree + spare), usual.rlim_max};
            if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return std::string("setrlimit failed");
            const Msg msg = pasteCommand(choice, 30)();
            ::setrlimit(RLIMIT_NOFILE, &usual);
            return describe(msg);
        });
        // Its two pipes need four descriptors; past that, the C library or the program itself
        // may be the one to run out, but the outcome is always a paste message.
        if (spare < 4) {
            // Fewer than four free descriptors cannot hold both pipes, so the outcome here is
            // exact.
            EXPECT_EQ(outcome, "error: cannot start xclip: too many open files") << spare;
        } else {
            EXPECT_TRUE(outcome == "text: ok" || outcome.rfind("error: ", 0) == 0)
                << spare << ": " << outcome;
        }
    }
    // The same choice under the usual limit gives its text, so the errors above came from the
    // limit and not from the script.
    EXPECT_EQ(inChild([&] { return describe(pasteCommand(choice, 30)()); }), "text: ok");
}

TEST(PasteCommand, AProcessLimitIsAPasteError) {
    // The child gives up root and its right to start processes, neither of which could be undone
    // in the test program itself. The group has to change before the user, since an ordinary user
    // may not call setgid freely.
    const std::string outcome = inChild([] {
        // Root is exempt from the process limit; an ordinary user is not.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("skip");
        // With no processes allowed, starting one fails with EAGAIN, whose text is the one
        // expected below.
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) return std::string("skip");
        return describe(pasteCommand(fakeChoice("/bin/true"), 30)());
    });
    // The child can send nothing but a string, so the skip is made here in the parent.
    if (outcome == "skip") GTEST_SKIP() << "cannot run as an ordinary user here";
    EXPECT_EQ(outcome, "error: cannot start xclip: resource temporarily unavailable");
}

TEST(PasteCommand, StandardInputIsEmpty) {
    FakePrograms bin;
    // cat would wait forever on a terminal; from /dev/null it ends at once.
    const std::string program = bin.add("xclip", "cat; printf done");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(program))()), "done");
}

TEST(PasteCommand, TheLastChoiceCutsTheLastTwoBytes) {
    FakePrograms bin;
    const std::string crlf = bin.add("crlf", R"(printf 'abc\r\n')");
    // "abc\r\n" is 5 bytes, and the cut leaves the first 3.
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(crlf, true))()), "abc");
    const std::string one = bin.add("one", "printf x");
    // An output of a single byte is kept, while one of exactly two bytes, below, is cut to
    // nothing.
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(one, true))()), "x");
    const std::string two = bin.add("two", "printf xy");
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(two, true))()), "");
    // Without the cut, CR and LF each become a space.
    EXPECT_EQ(pastedText(pasteCommand(fakeChoice(crlf, false))()), "abc  ");
}

// The pids a fake program and what it started wrote to a file, one a line.
std::vector<pid_t> pidsIn(const std::string& file) {
    // A file that does not exist yet gives an empty list, so callers can poll it until the program
    // has written its pid.
    std::ifstream in(file);
    std::vector<pid_t> pids;
    for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
    return pids;
}

// Whatever a test started is gone at its end, even when the test fails.
void killAll(const std::string& file) {
    // The negative pid addresses the process group of that number, the plain one a process that
    // leads no group. Errors are ignored, as the processes are normally gone by now.
    for (const pid_t pid : pidsIn(file)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
}

// Runs the command on a thread of its own: its message, or none when it has not come within the
// patience (killing what the test started then lets the thread end).
std::optional<Msg> runWithin(core::Cmd command, std::chrono::seconds patience = 10s) {
    // Shared with the thread, because the promise must outlive this function when the patience
    // runs out first.
    auto done = std::make_shared<std::promise<Msg>>();
    std::future<Msg> result = done->get_future();
    // Detached, since joining a paste that never ends would hang the test. The future of a promise
    // does not block when destroyed, unlike one from std::async.
    std::thread([command = std::move(command), done] { done->set_value(command()); }).detach();
    if (result.wait_for(patience) != std::future_status::ready) return std::nullopt;
    return result.get();
}

TEST(PasteCommand, AProgramThatWritesForEverIsEndedOnceTheFieldIsFull) {
    struct Case {
        const char* what;
        const char* body;  // writes to $P its pid and those of what it starts
    };
    // The rows get harder to end. `exec yes` keeps the noted pid and dies once its pipe closes.
    // The second ignores both the closed pipe and SIGTERM, and in the third the writer is a
    // background child, so ending the shell alone would leave it running.
    const std::vector<Case> cases = {
        {"dies of SIGPIPE", "echo $$ >> $P; exec yes abcdefghij"},
        {"ignores SIGPIPE and SIGTERM",
         "echo $$ >> $P; trap '' PIPE TERM; while :; do printf 'abcdefghij\\n'; done 2>/dev/null"},
        // The writer waits until both pids are noted: the paste may be over at its first write.
        {"started a writer that ignores SIGPIPE and SIGTERM",
         "(trap '' PIPE TERM; until [ -e $P.noted ]; do sleep 0.01; done; "
         "while :; do printf 'abcdefghij\\n'; done 2>/dev/null) & "
         "echo $! >> $P; echo $$ >> $P; touch $P.noted; wait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePrograms bin;
        const std::string pids = bin.path() + "/pids";
        // Sets P at the start of the script, in single quotes, so that each body can note its pids
        // there.
        const std::string program = bin.add("xclip", "P='" + pids + "'; " + c.body);
        const std::optional<Msg> msg = runWithin(pasteCommand(fakeChoice(program), 30));
        // The limit of 30 is two lines of 11 characters, with the line feeds as spaces, and 8
        // more.
        EXPECT_EQ(msg ? describe(*msg) : "no paste", "text: abcdefghij abcdefghij abcdefgh");
        // An empty list would let the loop below pass without having checked a process.
        EXPECT_FALSE(pidsIn(pids).empty());
        for (const pid_t pid : pidsIn(pids))
            EXPECT_TRUE(test::waitUntilGone(pid, 10s)) << pid << " still runs";
        killAll(pids);
    }
}

TEST(PasteCommand, TheProgramsEndEndsTheWaitWhateverHoldsItsOutputs) {
    // What a pipe cannot hold at once, written just before the end.
    std::string big;
    while (big.size() < 300000) big += "0123456789 ";
    // The loop overshoots by less than one 11-byte piece. Cut to size, the text equals what `yes
    // 0123456789 | head -c 300000` prints once its line feeds have become spaces.
    big.resize(300000);
    struct Case {
        const char* what;
        std::string body;  // after starting something that keeps both outputs open
        int charLimit;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"it exits 0", "printf 'hello\\n'", 30, "text: hello "},
        {"it fails", "printf partial; echo 'no selection' >&2; exit 3", 30,
         "error: xclip failed: exit status 3: no selection"},
        {"it wrote more than a pipe holds", "yes 0123456789 | head -c 300000", 0, "text: " + big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePrograms bin;
        const std::string pids = bin.path() + "/pids";
        // The background sleep inherits both outputs and keeps them open, so end of file does not
        // come for 1000 seconds. The paste has to finish on the program's own exit, and still
        // collect what is left in the pipes.
        const std::string program =
            bin.add("xclip", "sleep 1000 & echo $! >> '" + pids + "'; " + c.body);
        const std::optional<Msg> msg = runWithin(pasteCommand(fakeChoice(program), c.charLimit));
        EXPECT_EQ(msg ? describe(*msg) : "no paste", c.outcome);
        // The sleep was noted in the file so that it can be ended here.
        killAll(pids);
    }
}

TEST(PasteCommand, TheEndOfTheRunEndsAPasteStillWaiting) {
    FakePrograms bin;
    const std::string pids = bin.path() + "/pids";
    // Never silent, never done: only the end of the run ends it.
    const std::string program =
        bin.add("xclip", "echo $$ >> '" + pids + "'; while :; do printf '\\001'; sleep 0.05; done");
    // Written by the paste thread and read here after the join, so it needs no lock.
    std::optional<Msg> msg;
    // The paste waits on a second thread, which leaves this one free to end the run. Its 20
    // seconds outlast the 10 allowed below for the program to start.
    std::thread paste([&] { msg = runWithin(pasteCommand(fakeChoice(program), 30), 20s); });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for the pid, because ending the run before the program has started would not test a
    // paste in progress.
    while (pidsIn(pids).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(pidsIn(pids).empty()) << "the program never started";

    core::endChildProcesses();
    // After the join msg is final: it holds the message, or nothing if the patience ran out.
    paste.join();
    ASSERT_TRUE(msg) << "the paste still waits";
    EXPECT_EQ(describe(*msg).rfind("error: ", 0), 0u) << describe(*msg);
    EXPECT_TRUE(test::waitUntilGone(pidsIn(pids).front(), 10s));
    killAll(pids);
}

// Keeps everything, for looking at what a program wrote.
class Collected final : public OutputSink {
  public:
    // Copies the bytes, so the collected text does not depend on the caller's buffer.
    void take(std::string_view chunk) override { text.append(chunk); }
    std::string text;
};

TEST(RunProgram, LargeOutputOnBothStreamsDoesNotStall) {
    FakePrograms bin;
    // Far more than a pipe holds, on both streams, interleaved.
    const std::string program =
        bin.add("big",
                "i=0; while [ $i -lt 2000 ]; do "
                "printf '%0100d\\n' $i; printf '%0100d\\n' $i >&2; i=$((i+1)); done");
    Collected output, errorOutput;
    // The argument list includes the program's own name as its first word, as for exec.
    auto result = runProgram(program, {"big"}, output, errorOutput);
    ASSERT_TRUE(result.ok()) << result.error().text;
    // 2000 lines of 100 digits and a line feed make 202000 bytes on each stream. A reader that
    // drained one stream to its end first would leave the program stuck on the other, full pipe.
    EXPECT_EQ(output.text.size(), 2000u * 101);
    EXPECT_EQ(errorOutput.text.size(), 2000u * 101);
    EXPECT_EQ(result.value().exitStatus, 0);
}

TEST(RunProgram, AProgramSilentForThePatienceIsEnded) {
    struct Case {
        const char* what;
        const char* body;
        std::chrono::milliseconds patience;
        std::string output;
    };
    // The second row shows that error output does not renew the patience. In the third, each pause
    // of 0.4 s is below the patience of 1 s, but the three together take 1.2 s, so "abcd" arrives
    // whole only if each write starts the wait afresh.
    const std::vector<Case> cases = {
        {"it never writes", "exec sleep 1000", 300ms, ""},
        {"it writes error output alone", "while :; do echo noise >&2; sleep 0.05; done", 300ms, ""},
        {"each write starts the patience again",
         "printf a; sleep 0.4; printf b; sleep 0.4; printf c; sleep 0.4; printf d; exec sleep 1000",
         1000ms, "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePrograms bin;
        const std::string pids = bin.path() + "/pids";
        // The pid is noted before the body runs, and `exec` in a body keeps that pid, so the
        // checks below look at the right process.
        const std::string program = bin.add("silent", "echo $$ >> '" + pids + "'; " + c.body);
        Collected output, errorOutput;
        auto result = runProgram(program, {"silent"}, output, errorOutput, c.patience);
        // Silence is no error for runProgram: it returns a result whose cause says why the program
        // ended, with the output collected so far.
        ASSERT_TRUE(result.ok()) << result.error().text;
        EXPECT_EQ(result.value().cause, ProgramEnd::Cause::wasSilent);
        EXPECT_EQ(output.text, c.output);
        ASSERT_FALSE(pidsIn(pids).empty());
        // Checked without waiting, so the program must have stopped running by the time runProgram
        // returns.
        EXPECT_FALSE(test::processRuns(pidsIn(pids).front()));
        EXPECT_TRUE(test::waitUntilGone(pidsIn(pids).front(), 10s));
        killAll(pids);
    }
}

TEST(RunProgram, OutputPrefixKeepsOnlyItsBound) {
    OutputPrefix prefix(5);
    // "ab" and the empty chunk leave room for 3 of the 5 bytes, "cde" fills it, and "f" and "gh"
    // are dropped.
    for (const char* chunk : {"ab", "", "cdef", "gh"}) prefix.take(chunk);
    EXPECT_EQ(prefix.text(), "abcde");
}

TEST(RunProgram, TheProgramStartsWithoutBlockedOrIgnoredSignals) {
    FakePrograms bin;
    // cat takes the place of the shell, and /proc/self/status then shows the signal state it was
    // started with.
    const std::string program = bin.add("status", "exec cat /proc/self/status");
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGWINCH);
    // A blocked signal mask and ignored signals both pass through fork and exec, so the program
    // would inherit these settings unless runProgram resets them.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    Collected output, errorOutput;
    auto result = runProgram(program, {"status"}, output, errorOutput);
    ::signal(SIGPIPE, oldPipe);
    // Both settings are back before the first assertion that can leave the test, so later tests do
    // not inherit them.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(result.ok()) << result.error().text;
    const std::string& status = output.text;
    // Sixteen zeros mean that no signal at all is blocked, beyond the two that were set above.
    EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
    // SIGPIPE is bit 12 of the ignored set.
    const std::size_t ignored = status.find("SigIgn:\t");
    ASSERT_NE(ignored, std::string::npos);
    // The label "SigIgn:" and its tab are 8 characters; the 16 hexadecimal digits of the mask
    // follow.
    const unsigned long long mask = std::stoull(status.substr(ignored + 8, 16), nullptr, 16);
    // Signal n is bit n - 1, so SIGPIPE, number 13, has the mask 0x1000. The other bits are left
    // unchecked, as the test set up nothing for them.
    EXPECT_EQ(mask & (1ull << (SIGPIPE - 1)), 0u) << status;
}

}  // namespace
}  // namespace searchbox::clipboard
