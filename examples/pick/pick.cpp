// A picker for shell pipelines: `choice=$(ls | pick)` reads lines from standard input while the
// keys come from the terminal, shows the field and up to ten lines that contain the typed text
// below the cursor, and prints the selected line on Enter (status 0). Esc, Ctrl+C or Enter with
// nothing matching print nothing (status 1). Lines show as they arrive: a thread reads them and
// sends them into the run, so the list grows while the user types.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <searchbox/core/is_terminal.h>
#include <searchbox/core/window_size.h>
#include <searchbox/field/text_input.h>
#include <searchbox/input/key_event.h>
#include <searchbox/runtime/runner.h>
#include <searchbox/runtime/sender.h>
#include <searchbox/style/colour_from_environment.h>
#include <searchbox/style/colour_level.h>
#include <searchbox/text/cell_width.h>
#include <searchbox/text/cut_to_width.h>

#include "pick_list.h"

namespace sb = searchbox;
namespace term = searchbox::terminal;

namespace {

constexpr std::size_t kListRows = 10;

// Lines read by the reader thread, handed over whole: Update takes the bytes without a copy.
struct LinesRead {
    std::shared_ptr<pick::LineChunk> chunk;
};

// A line as a row may show it: a control character would move the cursor or start a sequence on
// the terminal, so each one shows as "?"; only the first cells' worth of a long line is looked at.
std::string shownLine(std::string_view line, std::int64_t width) {
    const std::size_t most = static_cast<std::size_t>(width + 1) * 8;
    if (line.size() > most) line = line.substr(0, most);
    std::string row;
    row.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7F) {
            row.push_back('?');
        } else if (byte == 0xC2 && i + 1 < line.size() &&
                   static_cast<unsigned char>(line[i + 1]) < 0xA0 &&
                   static_cast<unsigned char>(line[i + 1]) >= 0x80) {
            row.push_back('?');  // a C1 control in UTF-8
            ++i;
        } else {
            row.push_back(line[i]);
        }
    }
    return sb::text::cutToWidth(row, width);
}

// Changed in place: the list may hold millions of lines, which a value model would copy on every
// key and blink tick.
struct Picker {
    sb::field::TextInput input;
    pick::PickList list{kListRows};
    term::ColourLevel colourLevel = term::ColourLevel::None;
    std::int64_t width = 80;
    std::optional<pick::Ending> ending;

    term::Cmd Init() { return sb::field::blink(); }

    term::Cmd Update(const term::Msg& msg) {
        if (const auto* read = term::msgAs<LinesRead>(msg)) {
            list.add(std::move(*read->chunk));
            return {};
        }
        if (const auto* key = term::msgAs<term::KeyEvent>(msg)) {
            if (term::keyNameIs(*key, "down")) {
                list.moveDown();
                return {};
            }
            if (term::keyNameIs(*key, "up")) {
                list.moveUp();
                return {};
            }
            for (const char* name : {"enter", "esc", "ctrl+c"}) {
                if (!term::keyNameIs(*key, name)) continue;
                ending = pick::endingFor(name, list);
                return term::quit();
            }
        } else if (const auto* size = term::msgAs<term::WindowSizeMsg>(msg)) {
            width = size->width > 1 ? size->width : 1;
            // The field's row stays on the screen: the list gets the rows left below it.
            const std::int64_t below = size->height - 1;
            list.setRows(below < static_cast<std::int64_t>(kListRows)
                             ? static_cast<std::size_t>(below > 0 ? below : 0)
                             : kListRows);
        }
        term::Cmd command = sb::field::updateInPlace(input, msg);
        list.setQuery(sb::field::value(input));
        fitField();
        return command;
    }

    std::string View() const {
        std::string frame = sb::field::view(input, colourLevel);
        frame += ' ';
        frame += counter();
        const auto shown = list.shown();
        for (std::size_t row = 0; row < shown.lines.size(); ++row) {
            frame += '\n';
            const bool chosen = row == shown.selectedRow;
            const std::string line = shownLine(shown.lines[row], width - 2);
            if (chosen && colourLevel != term::ColourLevel::None) {
                frame += "\x1b[7m> " + line + "\x1b[0m";
            } else {
                frame += (chosen ? "> " : "  ") + line;
            }
        }
        return frame;
    }

    // "matches/lines", after the field on its row.
    std::string counter() const {
        return std::to_string(list.matchCount()) + "/" + std::to_string(list.lineCount());
    }

    // The value scrolls inside what the prompt and the counter leave of the row (one cell for the
    // cursor at the end, one before the counter).
    void fitField() {
        const auto used = sb::text::textCellWidth(sb::field::prompt(input)) +
                          static_cast<std::int64_t>(counter().size()) + 2;
        const auto left = width - used;
        sb::field::setWidth(input, left > 1 ? left : 1);
    }
};

// Reads standard input to its end on a thread of its own, sending each read's whole lines.
// Detached: a read that never returns must not hold the program up once the user has chosen.
void startReader(const term::Sender& sender) {
    std::thread([sender] {
        pick::LineSplitter splitter;
        std::vector<char> buffer(std::size_t{64} * 1024);
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            if (auto chunk = splitter.feed({buffer.data(), static_cast<std::size_t>(got)})) {
                auto shared = std::make_shared<pick::LineChunk>(std::move(*chunk));
                if (!sender.send(LinesRead{std::move(shared)})) return;  // the run has ended
            }
        }
        if (auto last = splitter.finish())
            (void)sender.send(LinesRead{std::make_shared<pick::LineChunk>(std::move(*last))});
    }).detach();
}

}  // namespace

int main() {
    if (term::isTerminal(STDIN_FILENO)) {
        std::cerr << "pick: standard input is the terminal; pipe the lines in: ls | pick\n";
        return 2;
    }
    Picker start;
    start.input = sb::field::makeTextInput();
    sb::field::setPrompt(start.input, "> ");
    (void)sb::field::focus(start.input);  // Init's blink command starts the cursor
    start.fitField();
    // The field is drawn on the controlling terminal, a terminal whatever standard output is.
    start.colourLevel = term::colourLevelFor(term::colourEnvironmentFromProcess(), true);

    const term::Sender sender = term::makeSender();
    startReader(sender);  // what it sends before the run starts is delivered first
    term::RunOptions options;
    options.drawOnTerminal = true;
    options.inlineRows = static_cast<int>(kListRows) + 1;  // the field's row and the list's
    options.sender = sender;
    auto result = term::run(std::move(start), std::move(options));
    if (result.error) {
        std::cerr << "pick: " << result.error->text << "\n";
        return 2;
    }
    const auto& ending = result.model.ending;
    if (!ending) return 1;
    std::cout << ending->printed << std::flush;
    return std::cout ? ending->status : 2;
}
