// The system clipboard: which clipboard program to use, chosen from the values of WAYLAND_DISPLAY
// and PATH handed in (the program chooses once, at its start), and the paste command that runs
// the chosen program and keeps only what the field can use of its output. Never writes to the
// clipboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "searchbox/clipboard/run_program.h"
#include "searchbox/core/command.h"

namespace searchbox::field {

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

// The clipboard program's output as a field with the given character limit (0 or less: none) can
// ever use it, built one read at a time: the last two bytes are held back for the two-byte cut, a
// character split by a read waits for the rest, and the characters are sanitised as the field
// sanitises them until the limit is reached; whatever comes after that is dropped unlooked-at. So
// it holds at most the limit's characters and one read, and inserting the finished text gives the
// field what inserting the whole output, cut, would give it.
class ClipboardText final : public OutputSink {
  public:
    ClipboardText(int charLimit, bool cutLastTwoBytes);
    void take(std::string_view chunk) override;
    // Once the output has ended: the sanitised characters as UTF-8.
    std::string finish();

  private:
    bool full() const { return keptCharacters_ >= most_; }
    void sanitiseUpTo(std::size_t end);

    std::size_t most_;
    bool cut_;
    std::uint64_t seen_ = 0;  // bytes of output so far
    std::string pending_;     // bytes not yet sanitised
    std::string kept_;        // sanitised, as UTF-8
    std::size_t keptCharacters_ = 0;
};

// Reads the clipboard through the choice and yields a PasteTextMsg with what a field of that
// character limit can use of it, or a PasteErrorMsg with the failure. The command holds its own
// copy of the choice.
terminal::Cmd pasteCommand(ClipboardChoice choice, int charLimit = 0);

}  // namespace searchbox::field
