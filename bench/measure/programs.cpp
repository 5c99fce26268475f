#include "measure/programs.h"

#include <cstddef>
#include <string_view>

namespace searchbox::measure {
namespace {

constexpr std::string_view kTopLeftCorner = "\u250f";
constexpr std::size_t kBoxWidth = 38;  // the field's 30 cells, prompt, cursor, padding, border

}  // namespace

Program searchboxProgram(const std::string& binary) {
    Program p;
    p.name = "searchbox";
    p.argv = {binary};
    p.firstFrame = rawHas(std::string(kTopLeftCorner));
    p.typed = [](char c) { return textHas(std::string("> ") + c); };
    p.erased = textHas("> Search");
    p.cleared = textHas("> Search");
    p.resized = [](int, int columns) {
        const std::size_t pad = (static_cast<std::size_t>(columns) - kBoxWidth) / 2;
        std::string row = "\r";
        row.append(pad, ' ');
        row += kTopLeftCorner;
        return textHas(row);
    };
    return p;
}

Program fzf() {
    Program p;
    p.name = "fzf";
    p.argv = {"fzf"};
    p.stdinFromDevNull = true;
    p.firstFrame = textHas("\r> ");
    p.typed = [](char c) { return textHas(std::string("> ") + c); };
    p.erased = textHas("> \r");
    p.cleared = textHas("> \r");
    p.resized = [](int, int columns) {
        // The counter's rule runs to the right edge: seven cells short of the width.
        std::string rule = "0/0 ";
        for (int i = 0; i < columns - 7; ++i) rule += "\u2500";
        return textHas(rule);
    };
    return p;
}

Program dialog() {
    Program p;
    p.name = "dialog";
    p.argv = {"dialog", "--inputbox", "text", "8", "40"};
    p.takesBracketedPaste = false;  // ESC [ 200 ~ is an unknown key: its ESC cancels the box
    p.firstFrame = textHas("<Cancel>");
    p.typed = [](char c) { return textHas(std::string(1, c)); };
    p.erased = textHas("\b \b");
    p.cleared = [](const Seen& seen) { return hasEraseCharacters(seen.raw); };
    p.resized = [](int rows, int columns) {
        // The 8x40 box is redrawn centred: the cursor goes to its top-left corner, and its
        // buttons come last.
        const std::string place = "\x1b[" + std::to_string((rows - 8) / 2) + ";" +
                                  std::to_string((columns - 40) / 2) + "H";
        return Matcher([place](const Seen& seen) {
            const std::size_t at = seen.raw.find(place);
            return at != std::string::npos && seen.raw.find("ancel", at) != std::string::npos;
        });
    };
    return p;
}

Program firstByte() {
    Program p;
    p.name = "first byte";
    p.argv = {SEARCHBOX_FIRST_BYTE_PROGRAM};
    p.firstFrame = rawHas("$");
    p.typed = [](char c) { return rawHas(std::string(1, c)); };
    p.erased = rawHas("\x7f");
    p.cleared = rawHas("\x15");
    p.resized = [](int, int) { return Matcher([](const Seen&) { return false; }); };
    return p;
}

}  // namespace searchbox::measure
