// The system clipboard: which clipboard program to use, chosen once before main from
// WAYLAND_DISPLAY and PATH, and the paste command that runs it. Never writes to the clipboard.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/command.h"

namespace sb::field {

inline constexpr std::string_view kClipboardUnavailable =
    "No clipboard utilities available. Please install xsel, xclip, wl-clipboard or Termux:API "
    "add-on for termux-clipboard-get/set.";

struct ClipboardChoice {
    bool available = false;
    std::vector<std::string> command;  // the program's name and its arguments
    std::string program;               // where the program was found; empty when unavailable
    bool cutLastTwoBytes = false;      // the output ends in two bytes that are not the text
    friend bool operator==(const ClipboardChoice&, const ClipboardChoice&) = default;
};

using IsExecutable = std::function<bool(const std::string& path)>;

// An executable regular file.
bool isExecutableFile(const std::string& path);

// The first directory of the search path holding `name` as an executable. Empty and relative
// entries are not searched: a search path that names the current directory would otherwise run
// whatever program of that name lies where the user happens to be.
std::optional<std::string> findInPath(std::string_view name, std::string_view pathVariable,
                                      const IsExecutable& isExecutable);

// The choice from the values of WAYLAND_DISPLAY and PATH (empty when unset).
ClipboardChoice chooseClipboard(std::string_view waylandDisplay, std::string_view pathVariable,
                                const IsExecutable& isExecutable = isExecutableFile);

// The process's choice, made from the real environment before main runs.
const ClipboardChoice& processClipboard();

// Reads the clipboard through the choice and yields a PasteTextMsg with its text or a
// PasteErrorMsg with the failure.
terminal::Cmd pasteCommand(ClipboardChoice choice);
terminal::Cmd pasteCommand();  // the process's choice

}  // namespace sb::field
