/*
 * Finds a program that can print the clipboard and turns one run of it into a paste message.
 * chooseClipboard walks a fixed order of preference, looking each name up in the search path, and
 * returns a choice that holds the full path to run. pasteCommand wraps that choice in a command,
 * and the lookup is not repeated when the command runs. Running it blocks until the program ends,
 * has given enough text or has been silent too long, and yields either the text or an error.
 */
#include "searchbox/clipboard/clipboard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "field/clipboard/clipboard_text.h"
#include "field/clipboard/run_program.h"
#include "searchbox/field/field_messages.h"

namespace searchbox::clipboard {

using namespace searchbox::core;
using namespace searchbox::field;
namespace {

// What the paste of a choice that found no program says; nothing shows it.
constexpr std::string_view kClipboardUnavailable =
    "No clipboard utilities available. Please install xsel, xclip, wl-clipboard or Termux:API "
    "add-on for termux-clipboard-get/set.";

// The error output is only ever shown inside an error's text; its start says enough.
constexpr std::size_t kErrorOutputKept = 4096;

// Strips line ends and spaces from the end only, so output of nothing else becomes empty and adds
// no reason to the message.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

core::Msg readClipboard(const ClipboardChoice& choice, int charLimit) {
    if (!choice.available) return PasteErrorMsg{{std::string(kClipboardUnavailable)}};
    ClipboardText text(charLimit, choice.cutLastTwoBytes);
    OutputPrefix errorOutput(kErrorOutputKept);
    const auto run = runProgram(choice.program, choice.command, text, errorOutput);
    // This error already names the program and the step that failed, so it is passed on unchanged.
    if (!run) return PasteErrorMsg{run.error()};
    const ProgramEnd& end = run.value();
    // Ended once the text was whole: how it ended says nothing about the text.
    if (end.cause == ProgramEnd::Cause::hadEnough) return PasteTextMsg{text.finish()};
    std::string message = choice.command.empty() ? choice.program : choice.command.front();
    message += " failed: ";
    // Tested before the exit status: runProgram signals a silent program to end, so its status
    // would show that signal and not the silence.
    if (end.cause == ProgramEnd::Cause::wasSilent) {
        message += "nothing written for " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(kSilencePatience).count()) +
                   " seconds";
        return PasteErrorMsg{{std::move(message)}};
    }
    // Any text read before a failure is dropped. At most one of the two is nonzero, giving for
    // example "xclip failed: exit status 1: " and then the trimmed error output.
    if (end.signal != 0 || end.exitStatus != 0) {
        message += end.signal != 0 ? "killed by signal " + std::to_string(end.signal)
                                   : "exit status " + std::to_string(end.exitStatus);
        const std::string reason = trimmed(errorOutput.text());
        if (!reason.empty()) message += ": " + reason;
        return PasteErrorMsg{{std::move(message)}};
    }
    return PasteTextMsg{text.finish()};
}

// The first directory of the search path holding `name` as an executable; empty and relative
// entries are skipped.
std::optional<std::string> findInPath(std::string_view name, std::string_view pathVariable,
                                      const IsExecutable& isExecutable) {
    // A directory named twice answers as it did the first time: each look costs a system call.
    std::vector<std::string_view> searched;
    std::size_t start = 0;
    // The bound includes the size itself, so an empty path is one empty entry. The last entry sets
    // start to size + 1, which ends the loop.
    while (start <= pathVariable.size()) {
        std::size_t colon = pathVariable.find(':', start);
        if (colon == std::string_view::npos) colon = pathVariable.size();
        std::string_view directory = pathVariable.substr(start, colon - start);
        start = colon + 1;
        if (directory.empty() || directory.front() != '/') continue;
        while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
        if (std::find(searched.begin(), searched.end(), directory) != searched.end()) continue;
        searched.push_back(directory);
        std::string candidate(directory);
        // Only the root still ends in a slash here: "/" gives "/xclip", while "/usr/bin/" was cut
        // to "/usr/bin" and gives "/usr/bin/xclip".
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        if (isExecutable(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

bool isExecutableFile(const std::string& path) {
    struct stat info = {};
    // The file type is checked because directories commonly have execute permission too and would
    // pass the access test alone.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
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
        // Both programs must be present although only wl-paste is run; with one missing, the
        // search goes on to xclip.
        if (paste && find("wl-copy")) return found({"wl-paste", "--no-newline"}, *paste);
    }
    if (const auto xclip = find("xclip"))
        return found({"xclip", "-out", "-selection", "clipboard"}, *xclip);
    if (const auto xsel = find("xsel")) return found({"xsel", "--output", "--clipboard"}, *xsel);
    if (const auto termux = find("termux-clipboard-get"); termux && find("termux-clipboard-set"))
        return found({"termux-clipboard-get"}, *termux);

    // When nothing is found this is returned still unavailable, with its command filled in but its
    // program empty; readClipboard stops at the flag before using either.
    ClipboardChoice last{false, {"powershell.exe", "Get-Clipboard"}, {}, true};
    const auto powershell = find("powershell.exe");
    if (powershell && find("clip.exe")) {
        last.available = true;
        last.program = *powershell;
    }
    return last;
}

core::Cmd pasteCommand(ClipboardChoice choice, int charLimit) {
    // The closure owns its copy of the choice, so it can run after the caller's is gone.
    return [choice = std::move(choice), charLimit] { return readClipboard(choice, charLimit); };
}

}  // namespace searchbox::clipboard
