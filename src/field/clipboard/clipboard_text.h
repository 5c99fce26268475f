// What the paste command keeps of the clipboard program's output: the text a field can use, built
// read by read as the output arrives. Knows nothing of the program that writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "field/clipboard/run_program.h"

namespace searchbox::clipboard {

using namespace searchbox::core;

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
    // The limit's characters are kept: nothing that follows can change the text.
    bool hasEnough() const override { return full(); }
    // Once the output has ended, or has enough: the sanitised characters as UTF-8.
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

}  // namespace searchbox::clipboard
