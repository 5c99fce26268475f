/*
 * Picks a clipboard program by looking for known names along a search path, and builds commands
 * that run it and turn its result into a paste message. The choice is a plain value:
 * chooseClipboard() makes it from the strings and the executable test handed in, and
 * processClipboard() keeps one for the whole process. readClipboard() acts on it only when a
 * command is invoked, and reports failures as a PasteErrorMsg.
 */
#include "field/clipboard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "field/field_messages.h"
#include "field/run_program.h"

namespace sb::field {
namespace {

// An unset variable reads as empty, because a string_view must not be built from a null pointer.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// Made here, during static initialisation, so that the environment is read once before main.
[[maybe_unused]] const ClipboardChoice& kChosenAtStart = processClipboard();

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

terminal::Msg readClipboard(const ClipboardChoice& choice) {
    if (!choice.available) return PasteErrorMsg{{std::string(kClipboardUnavailable)}};
    auto run = runProgram(choice.program, choice.command);
    if (!run) return PasteErrorMsg{run.error()};
    ProgramOutput& result = run.value();
    // Needs a non-empty command; each choice that chooseClipboard() returns has one.
    const std::string& name = choice.command.front();
    if (result.signal != 0 || result.exitStatus != 0) {
        std::string text = name + " failed: ";
        text += result.signal != 0 ? "killed by signal " + std::to_string(result.signal)
                                   : "exit status " + std::to_string(result.exitStatus);
        // Trimmed so that the program's final newline does not end up in the message.
        const std::string reason = trimmed(std::move(result.errorOutput));
        if (!reason.empty()) text += ": " + reason;
        return PasteErrorMsg{{std::move(text)}};
    }
    // The size test keeps the subtraction from wrapping: empty or one-byte output stays as it is,
    // while "hi\r\n" becomes "hi".
    if (choice.cutLastTwoBytes && result.output.size() > 1)
        result.output.resize(result.output.size() - 2);
    return PasteTextMsg{std::move(result.output)};
}

}  // namespace

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findInPath(std::string_view name, std::string_view pathVariable,
                                      const IsExecutable& isExecutable) {
    std::size_t start = 0;
    // Each pass takes one entry. For "/bin:/usr/bin" the entries start at 0 and 5; the second
    // finds no colon, so start becomes 14, past the size of 13, and the loop ends.
    while (start <= pathVariable.size()) {
        std::size_t colon = pathVariable.find(':', start);
        if (colon == std::string_view::npos) colon = pathVariable.size();
        const std::string_view directory = pathVariable.substr(start, colon - start);
        start = colon + 1;
        if (directory.empty() || directory.front() != '/') continue;
        std::string candidate(directory);
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        if (isExecutable(candidate)) return candidate;
    }
    return std::nullopt;
}

ClipboardChoice chooseClipboard(std::string_view waylandDisplay, std::string_view pathVariable,
                                const IsExecutable& isExecutable) {
    const auto find = [&](std::string_view name) {
        return findInPath(name, pathVariable, isExecutable);
    };
    const auto found = [](std::vector<std::string> command, std::string program) {
        return ClipboardChoice{true, std::move(command), std::move(program), false};
    };

    if (!waylandDisplay.empty()) {
        const auto paste = find("wl-paste");
        // Both halves of the pair must be present, though only the paste program is run; otherwise
        // the search goes on to the next candidates.
        if (paste && find("wl-copy")) return found({"wl-paste", "--no-newline"}, *paste);
    }
    if (const auto xclip = find("xclip"))
        return found({"xclip", "-out", "-selection", "clipboard"}, *xclip);
    if (const auto xsel = find("xsel")) return found({"xsel", "--output", "--clipboard"}, *xsel);
    if (const auto termux = find("termux-clipboard-get"); termux && find("termux-clipboard-set"))
        return found({"termux-clipboard-get"}, *termux);

    // The last resort is returned even when its programs are not found; available then stays false
    // and readClipboard() starts nothing.
    ClipboardChoice last{false, {"powershell.exe", "Get-Clipboard"}, {}, true};
    const auto powershell = find("powershell.exe");
    if (powershell && find("clip.exe")) {
        last.available = true;
        last.program = *powershell;
    }
    return last;
}

const ClipboardChoice& processClipboard() {
    // A function-local static is initialised by the first call, so later calls return the same
    // object without searching again.
    static const ClipboardChoice choice =
        chooseClipboard(environment("WAYLAND_DISPLAY"), environment("PATH"));
    return choice;
}

terminal::Cmd pasteCommand(ClipboardChoice choice) {
    return [choice = std::move(choice)] { return readClipboard(choice); };
}

terminal::Cmd pasteCommand() {
    return [] { return readClipboard(processClipboard()); };
}

}  // namespace sb::field
