#include "emulator/emulator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace searchbox::test {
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

// The dump key: bound to the dump in xterm and urxvt, st's own "print the screen". kitty and
// xfce4-terminal are read by another program and need no key.
std::optional<std::string> dumpKey(EmulatorKind kind) {
    switch (kind) {
        case EmulatorKind::Xterm:
        case EmulatorKind::Urxvt:
            return "F12";
        case EmulatorKind::St:
            return "shift+Print";
        case EmulatorKind::Kitty:
        case EmulatorKind::Xfce4Terminal:
            break;
    }
    return std::nullopt;
}

std::string kittySocket(const std::string& folder) {
    return "unix:" + folder + "/kitty-socket";
}

std::string sessionBus(const std::string& folder) {
    return folder + "/session-bus";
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
        case EmulatorKind::Kitty:
            // Its defaults but for the size and the remote control that reads the screen.
            return command("kitty",
                           {{"--config", "NONE"},
                            {"--listen-on", kittySocket(folder)},
                            {"-o", "allow_remote_control=yes"},
                            {"-o", "font_family=" + font},
                            {"-o", "font_size=11"},
                            {"-o", "remember_window_size=no"},
                            {"-o", "initial_window_width=" + std::to_string(columns) + "c"},
                            {"-o", "initial_window_height=" + std::to_string(rows) + "c"}});
        case EmulatorKind::Xfce4Terminal:
            // No server: a terminal of its own, not a window of one already running.
            return command(
                "xfce4-terminal",
                {{"--disable-server", ""}, {"--geometry", geometry}, {"--font", font + " 11"}});
    }
    return {};
}

// The option before the command that the emulator runs; kitty takes the command as it is.
std::optional<std::string> executeOption(EmulatorKind kind) {
    switch (kind) {
        case EmulatorKind::Xterm:
        case EmulatorKind::Urxvt:
        case EmulatorKind::St:
            return "-e";
        case EmulatorKind::Xfce4Terminal:
            return "-x";  // the rest of the arguments as they are; -e would split one string
        case EmulatorKind::Kitty:
            break;
    }
    return std::nullopt;
}

// kitty draws with OpenGL, which Xvfb offers only through Mesa's software renderer;
// xfce4-terminal and its screen reader meet on the session bus started for it.
std::vector<std::string> emulatorEnvironment(const XDisplay& display, EmulatorKind kind,
                                             const std::string& folder) {
    std::vector<std::string> environment = display.environment(folder);
    if (kind == EmulatorKind::Kitty) environment.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    if (kind == EmulatorKind::Xfce4Terminal)
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + sessionBus(folder));
    return environment;
}

// A session bus for xfce4-terminal alone: GTK reaches VTE's accessibility interface through it,
// and nothing of the test's own session (if it has one) is touched. The services the bus starts
// (the accessibility bus and its registry) end with it.
std::optional<ChildProcess> startSessionBus(const XDisplay& display, const std::string& folder,
                                            std::string& error) {
    const std::string socket = sessionBus(folder);
    Started started = startProgram(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
        display.environment(folder), folder + "/session-bus.log");
    if (!started.process) {
        error = started.error + " (scripts/ensure-deps.sh --test installs it)";
        return std::nullopt;
    }
    const auto deadline = Clock::now() + kWindowPatience;
    std::error_code ignored;
    while (!fs::exists(socket, ignored)) {
        if (Clock::now() >= deadline || !started.process->running()) {
            error = "the session bus did not come up; its log: " +
                    readFile(folder + "/session-bus.log");
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return std::move(started.process);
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
        case EmulatorKind::Kitty:
            return "kitty";
        case EmulatorKind::Xfce4Terminal:
            return "xfce4-terminal";
    }
    return "?";
}

void PrintTo(EmulatorKind kind, std::ostream* out) {
    *out << emulatorName(kind);
}

Emulator::Emulator(const XDisplay& display, EmulatorKind kind, std::optional<ChildProcess> bus,
                   ChildProcess process, std::string folder, int rows)
    : display_(display),
      kind_(kind),
      bus_(std::move(bus)),
      process_(std::move(process)),
      folder_(std::move(folder)),
      rows_(rows) {}

std::unique_ptr<Emulator> Emulator::start(const XDisplay& display, EmulatorKind kind,
                                          const std::string& program, const std::string& folder,
                                          int columns, int rows, std::string& error) {
    std::error_code ignored;
    fs::create_directories(folder + "/xterm-dumps", ignored);
    std::vector<std::string> argv = emulatorCommand(kind, folder, columns, rows);
    if (const std::optional<std::string> option = executeOption(kind)) argv.push_back(*option);
    // st copies everything it shows to its -o file until it reads CSI 4 i (printer off).
    const std::string prelude = kind == EmulatorKind::St ? "\\033[4i" : "";
    for (const std::string& argument :
         {std::string(SEARCHBOX_SOURCE_DIR "/tests/emulator/shell_session.sh"), folder, program,
          prelude})
        argv.push_back(argument);
    std::optional<ChildProcess> bus;
    if (kind == EmulatorKind::Xfce4Terminal) {
        bus = startSessionBus(display, folder, error);
        if (!bus) return nullptr;
    }
    Started started =
        startProgram(argv, emulatorEnvironment(display, kind, folder), folder + "/emulator.log");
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
        new Emulator(display, kind, std::move(bus), std::move(*started.process), folder, rows));
}

std::string Emulator::note(const std::string& name) const {
    return readFile(folder_ + "/" + name);
}

bool Emulator::letTheSessionGo() const {
    return std::ofstream(folder_ + "/go").good();
}

bool Emulator::keys(const std::vector<std::string>& keyNames) const {
    return display_.keys(keyNames);
}

bool Emulator::type(const std::string& text) const {
    return display_.type(text);
}

std::string Emulator::readScreen() const {
    std::vector<std::string> argv;
    if (kind_ == EmulatorKind::Kitty) {
        // --ansi keeps the SGR sequences, reverse video among them.
        argv = {"kitty", "@", "--to", kittySocket(folder_), "get-text", "--ansi"};
    } else {
        argv = {SEARCHBOX_SOURCE_DIR "/tests/emulator/vte/screen-text"};
    }
    // The answer is the whole screen, whatever number of rows it prints: newer kitty leaves the
    // blank rows at the bottom out.
    const std::optional<std::string> text =
        runProgram(argv, emulatorEnvironment(display_, kind_, folder_));
    if (!text || text->empty()) return "";
    return wholeScreen(*text, static_cast<std::size_t>(rows_));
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
        case EmulatorKind::Kitty:
        case EmulatorKind::Xfce4Terminal:
            break;
    }
    if (const std::optional<std::string> key = dumpKey(kind_); key && !keys({*key}))
        return std::nullopt;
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
            case EmulatorKind::Kitty:
            case EmulatorKind::Xfce4Terminal:
                text = readScreen();
                break;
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

}  // namespace searchbox::test
