#include "emulator/emulator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace sb::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(10);
constexpr auto kWindowPatience = std::chrono::seconds(30);
constexpr auto kDumpPatience = std::chrono::seconds(10);

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t countLines(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The dump key: bound to the dump in xterm and urxvt, st's own "print the screen".
std::string dumpKey(EmulatorKind kind) {
    return kind == EmulatorKind::St ? "shift+Print" : "F12";
}

// Options and their values; an empty value stands for an option that takes none.
using Options = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string> command(const std::string& program, const Options& options) {
    std::vector<std::string> argv = {program};
    for (const auto& [option, value] : options) {
        argv.push_back(option);
        if (!value.empty()) argv.push_back(value);
    }
    return argv;
}

std::vector<std::string> emulatorCommand(EmulatorKind kind, const std::string& folder, int columns,
                                         int rows) {
    const std::string geometry = std::to_string(columns) + "x" + std::to_string(rows);
    const std::string font = "DejaVu Sans Mono";
    switch (kind) {
        case EmulatorKind::Xterm:
            return command(
                "xterm",
                {{"-u8", ""},
                 {"-geometry", geometry},
                 {"-fa", font},
                 {"-fs", "11"},
                 // Alt sends ESC before the key (stock xterm sets the eighth bit).
                 {"-xrm", "XTerm*metaSendsEscape: true"},
                 // F12 writes the visible screen with its attributes to a file.
                 {"-xrm", "XTerm*printFileImmediate: " + folder + "/xterm-dumps/screen"},
                 {"-xrm", "XTerm*printModeImmediate: 1"},
                 {"-xrm", "XTerm*printOptsImmediate: 1"},
                 {"-xrm", "XTerm*VT100.translations: #override <Key>F12: print-immediate()"}});
        case EmulatorKind::Urxvt:
            return command("urxvt",
                           {{"-geometry", geometry},
                            {"-fn", "xft:" + font + ":pixelsize=14"},
                            // F12 runs the screen-dump extension kept beside this test.
                            {"-perl-lib", SEARCHBOX_SOURCE_DIR "/tests/emulator/urxvt"},
                            {"-pe", "screen-dump"},
                            {"-xrm", "URxvt.screen-dump.file: " + folder + "/urxvt-screen"},
                            {"-keysym.F12", "screen-dump:now"}});
        case EmulatorKind::St:
            // -o copies all output to the file until the session's prelude stops it; after that
            // only the screens that Shift+Print prints land there.
            return command(
                "stterm",
                {{"-g", geometry}, {"-f", font + ":pixelsize=14"}, {"-o", folder + "/st-io"}});
    }
    return {};
}

}  // namespace

std::string emulatorName(EmulatorKind kind) {
    switch (kind) {
        case EmulatorKind::Xterm:
            return "xterm";
        case EmulatorKind::Urxvt:
            return "urxvt";
        case EmulatorKind::St:
            return "st";
    }
    return "?";
}

void PrintTo(EmulatorKind kind, std::ostream* out) {
    *out << emulatorName(kind);
}

Emulator::Emulator(const XDisplay& display, EmulatorKind kind, ChildProcess process,
                   std::string folder, int rows)
    : display_(display),
      kind_(kind),
      process_(std::move(process)),
      folder_(std::move(folder)),
      rows_(rows) {}

std::unique_ptr<Emulator> Emulator::start(const XDisplay& display, EmulatorKind kind,
                                          const std::string& program, const std::string& folder,
                                          int columns, int rows, std::string& error) {
    std::error_code ignored;
    fs::create_directories(folder + "/xterm-dumps", ignored);
    std::vector<std::string> argv = emulatorCommand(kind, folder, columns, rows);
    // st copies everything it shows to its -o file until it reads CSI 4 i (printer off).
    const std::string prelude = kind == EmulatorKind::St ? "\\033[4i" : "";
    for (const std::string& argument :
         {std::string("-e"), std::string(SEARCHBOX_SOURCE_DIR "/tests/emulator/shell_session.sh"),
          folder, program, prelude})
        argv.push_back(argument);
    Started started = startProgram(argv, display.environment(folder), folder + "/emulator.log");
    if (!started.process) {
        error = started.error + " (scripts/ensure-deps.sh --test installs it)";
        return nullptr;
    }
    const std::optional<std::string> window =
        display.waitForWindow(started.process->pid(), kWindowPatience);
    if (!window) {
        error = emulatorName(kind) +
                " showed no window; its log: " + readFile(folder + "/emulator.log");
        return nullptr;
    }
    // The window may be found before it is mapped, and an unmapped window takes no focus.
    if (!display.focus(*window, kWindowPatience)) {
        error = "cannot focus the window of " + emulatorName(kind);
        return nullptr;
    }
    return std::unique_ptr<Emulator>(
        new Emulator(display, kind, std::move(*started.process), folder, rows));
}

std::string Emulator::note(const std::string& name) const {
    return readFile(folder_ + "/" + name);
}

bool Emulator::keys(const std::vector<std::string>& keyNames) const {
    return display_.keys(keyNames);
}

bool Emulator::type(const std::string& text) const {
    return display_.type(text);
}

std::optional<Screen> Emulator::dump() {
    const auto rows = static_cast<std::size_t>(rows_);
    const fs::path dumps = folder_ + "/xterm-dumps";
    const fs::path urxvtScreen = folder_ + "/urxvt-screen";
    const fs::path stIo = folder_ + "/st-io";
    std::size_t stStart = 0;
    std::error_code ignored;  // a file that is not there yet is no error here
    switch (kind_) {
        case EmulatorKind::Xterm:
            for (const auto& entry : fs::directory_iterator(dumps, ignored))
                fs::remove(entry.path(), ignored);
            break;
        case EmulatorKind::Urxvt:
            fs::remove(urxvtScreen, ignored);
            break;
        case EmulatorKind::St:
            stStart = readFile(stIo).size();
            break;
    }
    if (!keys({dumpKey(kind_)})) return std::nullopt;
    const auto deadline = Clock::now() + kDumpPatience;
    do {
        std::string text;
        switch (kind_) {
            case EmulatorKind::Xterm:
                // Each dump is a new file named after the time; it is whole once every row is in.
                for (const auto& entry : fs::directory_iterator(dumps, ignored))
                    text = readFile(entry.path());
                break;
            case EmulatorKind::Urxvt:
                text = readFile(urxvtScreen);  // renamed into place whole
                break;
            case EmulatorKind::St: {
                const std::string io = readFile(stIo);
                if (io.size() > stStart) text = io.substr(stStart);
                break;
            }
        }
        if (countLines(text) >= rows) {
            // The first rows lines: st may have printed a second screen after this one.
            std::size_t end = 0;
            for (std::size_t line = 0; line < rows; ++line) end = text.find('\n', end) + 1;
            return parseScreenDump(std::string_view(text).substr(0, end));
        }
        std::this_thread::sleep_for(kPoll);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

}  // namespace sb::test
