// One terminal emulator (xterm, urxvt, st, kitty or xfce4-terminal) on a virtual X display,
// running the program inside a shell session, with keys sent to its window and its screen read
// back through the emulator's own means: xterm's print-immediate file, urxvt's screen-dump
// extension, st's printed screen, kitty's remote control, and VTE's accessibility interface for
// xfce4-terminal (on a session bus of the emulator's own). Owns the emulator's processes and its
// notes folder's files; knows nothing of what the screen should hold.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/screen_dump.h"
#include "emulator/x_display.h"

namespace searchbox::test {

enum class EmulatorKind { Xterm, Urxvt, St, Kitty, Xfce4Terminal };

std::string emulatorName(EmulatorKind kind);
// For test names and messages.
void PrintTo(EmulatorKind kind, std::ostream* out);

class Emulator {
  public:
    // Starts the emulator with a window of columns x rows running shell_session.sh with the
    // program; notes (stty output, dumps, the log) go to folder. The error text when the emulator
    // is missing or shows no window.
    static std::unique_ptr<Emulator> start(const XDisplay& display, EmulatorKind kind,
                                           const std::string& program, const std::string& folder,
                                           int columns, int rows, std::string& error);

    // What the window shows now; nullopt when the emulator writes no dump within the patience.
    std::optional<Screen> dump();

    // Lets the shell session note the terminal's settings and start the program: the test calls
    // it once the screen shows the session's first two lines.
    bool letTheSessionGo() const;

    bool keys(const std::vector<std::string>& keyNames) const;
    bool type(const std::string& text) const;
    bool running() const { return process_.running(); }
    const std::string& folder() const { return folder_; }
    // A file that the shell session wrote to the notes folder ("stty-before"); empty if none.
    std::string note(const std::string& name) const;

  private:
    Emulator(const XDisplay& display, EmulatorKind kind, std::optional<ChildProcess> bus,
             ChildProcess process, std::string folder, int rows);
    // The screen as a program reads it from the emulator (kitty, xfce4-terminal), every row of it;
    // empty when it cannot be read yet.
    std::string readScreen() const;

    const XDisplay& display_;
    EmulatorKind kind_;
    std::optional<ChildProcess> bus_;  // xfce4-terminal's session bus; ended after the emulator
    ChildProcess process_;
    std::string folder_;
    int rows_;
};

}  // namespace searchbox::test
