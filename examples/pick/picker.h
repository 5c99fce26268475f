// The picker's model: the field, the list and the window's width, changed in place by Update,
// and its frame: the field's row with the count of matches and lines, then the matches shown.
// Touches no descriptor and no thread; the reader thread reaches it only through LinesRead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <searchbox/core/command.h>
#include <searchbox/core/message.h>
#include <searchbox/field/text_input.h>
#include <searchbox/style/colour_level.h>

#include "pick_list.h"

namespace pick {

inline constexpr std::size_t kListRows = 10;

// Lines read by the reader thread, handed over whole: Update takes the bytes without a copy.
struct LinesRead {
    std::shared_ptr<LineChunk> chunk;
};

// A line as a row may show it, cut at the width: a control character (C0, DEL or C1) would
// move the cursor or start a sequence on the terminal, so each one shows as "?".
std::string shownLine(std::string_view line, std::int64_t width);

// Changed in place: the list may hold millions of lines, which a value model would copy on every
// key and blink tick.
struct Picker {
    searchbox::field::TextInput input;
    PickList list{kListRows};
    searchbox::style::ColourLevel colourLevel = searchbox::style::ColourLevel::None;
    std::int64_t width = 80;
    std::optional<Ending> ending;  // set by the key that ends the run

    // The field focused, with the prompt "> ".
    static Picker start(searchbox::style::ColourLevel level);

    searchbox::core::Cmd Init();
    searchbox::core::Cmd Update(const searchbox::core::Msg& msg);
    std::string View() const;

  private:
    std::string counter() const;
    void fitField();
};

}  // namespace pick
