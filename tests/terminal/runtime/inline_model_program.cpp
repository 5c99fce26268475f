// A small inline model for the end-to-end tests: `inline_model_program ROWS FRAME [keep]`
// draws FRAME rows ("line 1", ...) and a last row with the keys typed, inline on at most ROWS
// rows; "+" and "-" add and take away a row, "!" runs a command that throws, "q" ends the run
// and prints the keys typed on standard output, which may be a pipe: it draws on the terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "searchbox/input/key_event.h"
#include "searchbox/runtime/runner.h"

namespace {

using namespace searchbox::core;
using namespace searchbox::input;
using namespace searchbox::runtime;

Msg failingCommand() {
    throw std::runtime_error("boom in a command");
}

struct InlineModel {
    int rows = 1;
    std::string typed;

    Cmd Init() const { return {}; }
    std::pair<InlineModel, Cmd> Update(const Msg& msg) const {
        InlineModel next = *this;
        const auto* key = msgAs<KeyEvent>(msg);
        if (!key) return {next, {}};
        const std::string name = keyName(*key);
        if (name == "q") return {next, quit()};
        if (name == "!") return {next, [] { return failingCommand(); }};
        if (name == "+") ++next.rows;
        if (name == "-" && next.rows > 0) --next.rows;
        if (name != "+" && name != "-") next.typed += name;
        return {next, {}};
    }
    std::string View() const {
        std::string frame;
        for (int i = 1; i <= rows; ++i) frame += "line " + std::to_string(i) + "\n";
        return frame + "typed: " + typed;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    RunOptions options;
    options.inlineRows = std::atoi(argv[1]);
    options.keepLastFrame = argc > 3 && std::strcmp(argv[3], "keep") == 0;
    options.drawOnTerminal = true;
    InlineModel start;
    start.rows = std::atoi(argv[2]);
    RunResult<InlineModel> result = run(start, options);
    if (result.error) {
        std::printf("Error: %s\n", result.error->text.c_str());
        return 1;
    }
    std::printf("%s\n", result.model.typed.c_str());
    return 0;
}
