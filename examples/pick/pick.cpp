// A picker for shell pipelines: `choice=$(ls | pick)` reads lines from standard input while the
// keys come from the terminal, shows the field and up to ten lines that contain the typed text
// below the cursor, and prints the selected line on Enter (status 0). Esc, Ctrl+C or Enter with
// nothing matching print nothing (status 1). Lines show as they arrive: a thread reads them and
// sends them into the run, so the list grows while the user types.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <searchbox/core/is_terminal.h>
#include <searchbox/runtime/runner.h>
#include <searchbox/runtime/sender.h>
#include <searchbox/style/colour_from_environment.h>
#include <searchbox/style/colour_level.h>

#include "pick_list.h"
#include "picker.h"

namespace sb = searchbox;

namespace {

// Reads standard input to its end on a thread of its own, sending each read's whole lines.
// Detached: a read that never returns must not hold the program up once the user has chosen.
void startReader(const sb::runtime::Sender& sender) {
    std::thread([sender] {
        pick::LineSplitter splitter;
        std::vector<char> buffer(std::size_t{64} * 1024);
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            if (auto chunk = splitter.feed({buffer.data(), static_cast<std::size_t>(got)})) {
                auto shared = std::make_shared<pick::LineChunk>(std::move(*chunk));
                if (!sender.send(pick::LinesRead{std::move(shared)})) return;  // the run has ended
            }
        }
        if (auto last = splitter.finish())
            (void)sender.send(pick::LinesRead{std::make_shared<pick::LineChunk>(std::move(*last))});
    }).detach();
}

}  // namespace

int main() {
    if (sb::core::isTerminal(STDIN_FILENO)) {
        std::cerr << "pick: standard input is the terminal; pipe the lines in: ls | pick\n";
        return 2;
    }
    // The field is drawn on the controlling terminal, a terminal whatever standard output is.
    pick::Picker start = pick::Picker::start(
        sb::style::colourLevelFor(sb::style::colourEnvironmentFromProcess(), true));

    const sb::runtime::Sender sender = sb::runtime::makeSender();
    startReader(sender);  // what it sends before the run starts is delivered first
    sb::runtime::RunOptions options;
    options.drawOnTerminal = true;
    options.inlineRows = static_cast<int>(pick::kListRows) + 1;  // the field's row and the list's
    options.sender = sender;
    auto result = sb::runtime::run(std::move(start), std::move(options));
    if (result.error) {
        std::cerr << "pick: " << result.error->text << "\n";
        return 2;
    }
    const auto& ending = result.model.ending;
    if (!ending) return 1;
    std::cout << ending->printed << std::flush;
    return std::cout ? ending->status : 2;
}
