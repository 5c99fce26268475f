// The system clipboard: which clipboard program to use, chosen from the values of WAYLAND_DISPLAY
// and PATH handed in (the program chooses once, at its start), and the paste command that runs
// the chosen program and keeps only what the field can use of its output. Never writes to the
// clipboard.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "searchbox/core/command.h"

namespace searchbox::clipboard {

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

// The choice from the values of WAYLAND_DISPLAY and PATH (empty when unset). Only absolute
// entries of the search path are searched: one that names the current directory would otherwise
// run whatever program of that name lies where the user happens to be.
ClipboardChoice chooseClipboard(std::string_view waylandDisplay, std::string_view pathVariable,
                                const IsExecutable& isExecutable = isExecutableFile);

// Reads the clipboard through the choice and yields a PasteTextMsg with what a field of that
// character limit can use of it, or a PasteErrorMsg with the failure. The command holds its own
// copy of the choice.
core::Cmd pasteCommand(ClipboardChoice choice, int charLimit = 0);

}  // namespace searchbox::clipboard
