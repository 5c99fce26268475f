// The programs compared, and what "shown" means for each of them: the first frame, a typed
// character, backspace, Ctrl+U and a new window size, each as a matcher on the output. Values
// only; starts nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "measure/output_match.h"

namespace searchbox::measure {

struct Program {
    std::string name;
    std::vector<std::string> argv;
    bool stdinFromDevNull = false;  // the program reads its list from standard input
    std::string stdinFile;          // or from this file, when set
    bool asksPosition = false;      // the program asks where the cursor is (CSI 6n) at its start
    bool takesBracketedPaste = true;
    Matcher firstFrame;
    std::function<Matcher(char)> typed;  // the character c is on the screen
    Matcher erased;                      // the character was taken back with backspace
    Matcher cleared;                     // Ctrl+U emptied the line
    std::function<Matcher(int rows, int columns)> resized;  // painted for this final size
};

Program searchboxProgram(const std::string& binary);
Program fzf();
Program dialog();
// The minimal program of the floors: one byte at its start, then every key echoed.
Program firstByte();

}  // namespace searchbox::measure
