#include "searchbox/clipboard/clipboard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "field/sanitise.h"
#include "searchbox/field/field_messages.h"
#include "searchbox/text/utf8.h"

namespace searchbox::field {
namespace {

// The last choice's program ends its output with two bytes that are not the text.
constexpr std::size_t kCutBytes = 2;

// The error output is only ever shown inside an error's text; its start says enough.
constexpr std::size_t kErrorOutputKept = 4096;

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The end of the bytes that decode the same whatever follows them: before a character that the
// end cuts short. Such a character has at most three of its bytes here, and its lead byte is the
// last byte that is not a continuation byte.
std::size_t settledEnd(std::string_view bytes) {
    const std::size_t stop = bytes.size() - std::min<std::size_t>(bytes.size(), 3);
    for (std::size_t pos = bytes.size(); pos > stop;) {
        --pos;
        if ((static_cast<unsigned char>(bytes[pos]) & 0xC0) != 0x80)
            return text::isTruncatedUtf8(bytes, pos) ? pos : bytes.size();
    }
    return bytes.size();
}

terminal::Msg readClipboard(const ClipboardChoice& choice, int charLimit) {
    if (!choice.available) return PasteErrorMsg{{std::string(kClipboardUnavailable)}};
    ClipboardText text(charLimit, choice.cutLastTwoBytes);
    OutputPrefix errorOutput(kErrorOutputKept);
    const auto run = runProgram(choice.program, choice.command, text, errorOutput);
    if (!run) return PasteErrorMsg{run.error()};
    const ProgramEnd& end = run.value();
    if (end.signal != 0 || end.exitStatus != 0) {
        std::string message = choice.command.empty() ? choice.program : choice.command.front();
        message += " failed: ";
        message += end.signal != 0 ? "killed by signal " + std::to_string(end.signal)
                                   : "exit status " + std::to_string(end.exitStatus);
        const std::string reason = trimmed(errorOutput.text());
        if (!reason.empty()) message += ": " + reason;
        return PasteErrorMsg{{std::move(message)}};
    }
    return PasteTextMsg{text.finish()};
}

}  // namespace

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findInPath(std::string_view name, std::string_view pathVariable,
                                      const IsExecutable& isExecutable) {
    // A directory named twice answers as it did the first time: each look costs a system call.
    std::vector<std::string_view> searched;
    std::size_t start = 0;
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
        if (paste && find("wl-copy")) return found({"wl-paste", "--no-newline"}, *paste);
    }
    if (const auto xclip = find("xclip"))
        return found({"xclip", "-out", "-selection", "clipboard"}, *xclip);
    if (const auto xsel = find("xsel")) return found({"xsel", "--output", "--clipboard"}, *xsel);
    if (const auto termux = find("termux-clipboard-get"); termux && find("termux-clipboard-set"))
        return found({"termux-clipboard-get"}, *termux);

    ClipboardChoice last{false, {"powershell.exe", "Get-Clipboard"}, {}, true};
    const auto powershell = find("powershell.exe");
    if (powershell && find("clip.exe")) {
        last.available = true;
        last.program = *powershell;
    }
    return last;
}

ClipboardText::ClipboardText(int charLimit, bool cutLastTwoBytes)
    : most_(charLimit > 0 ? static_cast<std::size_t>(charLimit) : std::u32string::npos),
      cut_(cutLastTwoBytes) {}

void ClipboardText::take(std::string_view chunk) {
    if (full()) return;
    seen_ += chunk.size();
    pending_.append(chunk);
    const std::size_t held = cut_ ? std::min(kCutBytes, pending_.size()) : 0;
    sanitiseUpTo(settledEnd(std::string_view(pending_).substr(0, pending_.size() - held)));
}

std::string ClipboardText::finish() {
    if (!full()) {
        // The held-back bytes are all there once more than one byte came.
        if (cut_ && seen_ > 1) pending_.resize(pending_.size() - kCutBytes);
        sanitiseUpTo(pending_.size());
    }
    return std::move(kept_);
}

void ClipboardText::sanitiseUpTo(std::size_t end) {
    const std::u32string sanitised =
        sanitise(std::string_view(pending_).substr(0, end), most_ - keptCharacters_);
    keptCharacters_ += sanitised.size();
    kept_ += text::toUtf8(sanitised);
    if (full()) {
        std::string().swap(pending_);
        return;
    }
    pending_.erase(0, end);
}

terminal::Cmd pasteCommand(ClipboardChoice choice, int charLimit) {
    return [choice = std::move(choice), charLimit] { return readClipboard(choice, charLimit); };
}

}  // namespace searchbox::field
