/*
 * Captures a shell command's output through a pipe and, separately, cuts a text into rows.
 */
#include "support/command_output.h"

#include <cstdio>

namespace searchbox::test {

std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

std::vector<std::string> textRows(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        // Without a further LF the length stays npos, so substr takes the rest: "a\n\nb" gives
        // "a", "" and "b".
        rows.push_back(text.substr(start, lf == std::string::npos ? lf : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return rows;
}

}  // namespace searchbox::test
