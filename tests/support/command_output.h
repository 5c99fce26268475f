// What a shell command prints, for the tests that drive tmux from outside: its standard output
// whole, and text split into rows at LF. Runs nothing else and keeps nothing.
#pragma once

#include <string>
#include <vector>

namespace searchbox::test {

// The command's standard output, run through /bin/sh; empty when it cannot be started.
std::string commandOutput(const std::string& command);

// The rows of a text, split at LF; a last LF makes no empty row.
std::vector<std::string> textRows(const std::string& text);

}  // namespace searchbox::test
