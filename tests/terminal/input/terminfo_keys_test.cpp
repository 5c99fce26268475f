// The key table against an outside oracle: the key capabilities of the terminfo entries of the
// terminals people use, read with infocmp at test time, and the normal-mode forms that those
// terminals' own documentation gives (terminfo lists the keypad-transmit forms, and this program
// never switches the keypad).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "searchbox/input/key_decoder.h"
#include "searchbox/input/key_event.h"
#include "support/input_description.h"

namespace searchbox::input {

using namespace searchbox::core;
namespace {

using test::describeInput;
using test::hex;
using test::shortReadNames;

const std::vector<std::string> kTerminalTypes = {
    "xterm",         "xterm-256color", "rxvt-unicode-256color", "st-256color",    "screen-256color",
    "tmux-256color", "linux",          "putty-256color",        "vte-256color",   "xterm-kitty",
    "alacritty",     "foot",           "konsole-256color",      "gnome-256color", "mlterm",
};

// Key capabilities and the key name each must decode to. kDC (Shift+Delete) names a key that has
// no kind of its own; it is among the exceptions below.
std::map<std::string, std::string> keyCapabilities() {
    std::map<std::string, std::string> caps = {
        {"kcuu1", "up"},         {"kcud1", "down"},       {"kcuf1", "right"},
        {"kcub1", "left"},       {"kUP", "shift+up"},     {"kDN", "shift+down"},
        {"kRIT", "shift+right"}, {"kLFT", "shift+left"},  {"khome", "home"},
        {"kend", "end"},         {"kHOM", "shift+home"},  {"kEND", "shift+end"},
        {"kdch1", "delete"},     {"kDC", "shift+delete"}, {"kich1", "insert"},
        {"knp", "pgdown"},       {"kpp", "pgup"},         {"kbs", "backspace"},
    };
    // xterm's modifier numbers: 3 Alt, 5 Ctrl, 7 Alt+Ctrl.
    const std::vector<std::pair<std::string, std::string>> arrows = {
        {"kUP", "up"}, {"kDN", "down"}, {"kRIT", "right"}, {"kLFT", "left"}};
    for (const auto& [cap, key] : arrows) {
        caps[cap + "3"] = "alt+" + key;
        caps[cap + "5"] = "ctrl+" + key;
        caps[cap + "7"] = "alt+ctrl+" + key;
    }
    for (int n = 1; n <= 20; ++n) caps["kf" + std::to_string(n)] = "f" + std::to_string(n);
    return caps;
}

struct Exception {
    std::string cap;
    std::string bytes;  // empty: whatever the terminal sends for it
    std::string why;
    bool newerEntriesOnly = false;  // the entries of an older release lack it, so it may be unmet
};

// PuTTY swaps the two arrow forms under Ctrl: in application cursor mode, the one terminfo
// describes, Ctrl+Up sends CSI A, plain Up's normal form (and in normal mode SS3 A). ncurses 6.5's
// putty-256color says so; Ctrl+arrow cannot be told from the arrow by its bytes and is the arrow.
const std::string kPuttyCtrlArrow =
    "putty-256color (ncurses 6.5) gives Ctrl+arrow the plain arrow's bytes: it cannot be told "
    "apart and decodes as the arrow";

const std::vector<Exception> kExceptions = {
    {"kDC", "", "Shift+Delete has no key kind; the field has no use for it"},
    {"khome", "\x1bOH",
     "SS3 H is Home with the cursor keys in application mode, which only smkx switches on; in "
     "normal mode xterm and VTE send CSI H (listed below), and SS3 H stays Alt+O, H"},
    {"kend", "\x1bOF",
     "SS3 F is End with the cursor keys in application mode; in normal mode xterm and VTE send "
     "CSI F (listed below)"},
    // gnome-256color keeps GNOME Terminal 2's SS3 1;2 P for Shift+F1 to F4; VTE sends CSI 1;2 P
    // (vte-256color, and gnome-terminal 3.46 as recorded), and SS3 1;2 P is an unknown sequence
    // that types nothing.
    {"kf13", "\x1bO1;2P", "SS3 1;2 P: no VTE of today sends it"},
    {"kf14", "\x1bO1;2Q", "SS3 1;2 Q: no VTE of today sends it"},
    {"kf15", "\x1bO1;2R", "SS3 1;2 R: no VTE of today sends it"},
    {"kf16", "\x1bO1;2S", "SS3 1;2 S: no VTE of today sends it"},
    {"kUP5", "\x1b[A", kPuttyCtrlArrow, true},
    {"kDN5", "\x1b[B", kPuttyCtrlArrow, true},
    {"kRIT5", "\x1b[C", kPuttyCtrlArrow, true},
    {"kLFT5", "\x1b[D", kPuttyCtrlArrow, true},
};

struct NormalForm {
    std::string terminal;
    std::string bytes;
    std::string name;
};

// What the terminals send with the keypad left as this program leaves it, from their own
// documentation: xterm's control sequences (PC-style function keys, normal cursor-key mode),
// urxvt(7) "Key Codes" (the Normal, Shift and Control columns); st's Delete outside
// application-keypad mode.
const std::vector<NormalForm> kNormalForms = {
    {"xterm", "\x1b[A", "up"},
    {"xterm", "\x1b[B", "down"},
    {"xterm", "\x1b[C", "right"},
    {"xterm", "\x1b[D", "left"},
    {"xterm", "\x1b[H", "home"},
    {"xterm", "\x1b[F", "end"},
    {"rxvt-unicode", "\x1b[Z", "shift+tab"},
    {"rxvt-unicode", "\x1b[a", "shift+up"},
    {"rxvt-unicode", "\x1b[d", "shift+left"},
    {"rxvt-unicode", "\x1bOa", "ctrl+up"},
    {"rxvt-unicode", "\x1bOb", "ctrl+down"},
    {"rxvt-unicode", "\x1bOc", "ctrl+right"},
    {"rxvt-unicode", "\x1bOd", "ctrl+left"},
    {"rxvt-unicode", "\x1b[7^", "ctrl+home"},
    {"rxvt-unicode", "\x1b[7@", "ctrl+shift+home"},
    {"rxvt-unicode", "\x1b[8^", "ctrl+end"},
    {"rxvt-unicode", "\x1b[8@", "ctrl+shift+end"},
    {"rxvt-unicode", "\x1b[5^", "ctrl+pgup"},
    {"rxvt-unicode", "\x1b[6^", "ctrl+pgdown"},
    {"st", "\x1b[P", "delete"},
};

// A terminfo string value (after "=", before the closing comma) as the bytes it stands for.
std::string unescapeTerminfo(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '^' && i + 1 < value.size()) {
            const char next = value[++i];
            out += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
        } else if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            if (next >= '0' && next <= '7') {  // up to three octal digits
                int code = next - '0';
                for (int digits = 1; digits < 3 && i + 1 < value.size() && value[i + 1] >= '0' &&
                                     value[i + 1] <= '7';
                     ++digits)
                    code = code * 8 + (value[++i] - '0');
                out += static_cast<char>(code);
                continue;
            }
            switch (next) {
                case 'E':
                case 'e':
                    out += '\x1b';
                    break;
                case 'n':
                case 'l':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 's':
                    out += ' ';
                    break;
                default:
                    out += next;
                    break;  // \^ \\ \, \:
            }
        } else {
            out += c;
        }
    }
    return out;
}

TEST(TerminfoKeys, UnescapingTerminfoStrings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\E[1;5D", "\x1b[1;5D"},
        {"\\EOd", "\x1bOd"},
        {"^?", "\x7f"},
        {"^H", "\x08"},
        {"\\E[3\\^", "\x1b[3^"},
        {"\\E[3$", "\x1b[3$"},
        {"\\,\\:\\\\", ",:\\"},
        {"\\033[A", "\x1b[A"},
        {"\\s\\t", " \t"},
    };
    for (const auto& [value, bytes] : cases) EXPECT_EQ(unescapeTerminfo(value), bytes) << value;
}

// The string capabilities of one terminfo entry, by name. Fails the test when infocmp or the
// entry is missing: the oracle is part of the test run, not an option.
std::map<std::string, std::string> readTerminfo(const std::string& type) {
    std::map<std::string, std::string> caps;
    const std::string command = "infocmp -1 -x " + type + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run infocmp";
        return caps;
    }
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "infocmp " << type
                      << " failed (scripts/ensure-deps.sh --test installs the entries): " << output;
        return caps;
    }
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string_view line(output.data() + start, end - start);
        start = end + 1;
        if (!line.starts_with('\t') || !line.ends_with(',')) continue;
        line.remove_prefix(1);
        line.remove_suffix(1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        caps[std::string(line.substr(0, equals))] = unescapeTerminfo(line.substr(equals + 1));
    }
    return caps;
}

const Exception* exceptionFor(const std::string& cap, const std::string& bytes) {
    for (const Exception& exception : kExceptions) {
        if (exception.cap == cap && (exception.bytes.empty() || exception.bytes == bytes))
            return &exception;
    }
    return nullptr;
}

TEST(TerminfoKeys, EveryKeyCapabilityDecodesToItsKey) {
    const std::map<std::string, std::string> wanted = keyCapabilities();
    // Every entry has these; fewer means the entry was not read.
    const std::vector<std::string> everywhere = {"kcuu1", "kcud1", "kcuf1", "kcub1", "khome",
                                                 "kend",  "kdch1", "kich1", "knp",   "kpp",
                                                 "kbs",   "kf1",   "kf10",  "kf12"};
    std::set<const Exception*> met;
    for (const std::string& type : kTerminalTypes) {
        const std::map<std::string, std::string> caps = readTerminfo(type);
        for (const std::string& cap : everywhere)
            EXPECT_TRUE(caps.contains(cap)) << type << " lacks " << cap;
        for (const auto& [cap, name] : wanted) {
            const auto it = caps.find(cap);
            if (it == caps.end()) continue;
            const std::string& bytes = it->second;
            SCOPED_TRACE(type + " " + cap + "=" + hex(bytes));
            const std::vector<std::string> decoded = shortReadNames(bytes);
            if (const Exception* exception = exceptionFor(cap, bytes)) {
                met.insert(exception);
                // An exception that has begun to work is no exception any more.
                EXPECT_NE(decoded, std::vector<std::string>{name}) << exception->why;
                continue;
            }
            EXPECT_EQ(decoded, std::vector<std::string>{name});
        }
    }
    for (const Exception& exception : kExceptions)
        EXPECT_TRUE(met.contains(&exception) || exception.newerEntriesOnly)
            << "no terminal sends " << exception.cap << " " << hex(exception.bytes) << " any more";
}

TEST(TerminfoKeys, NormalModeFormsFromTheTerminalsDocumentation) {
    for (const auto& [terminal, bytes, name] : kNormalForms) {
        SCOPED_TRACE(terminal + " " + hex(bytes));
        EXPECT_EQ(shortReadNames(bytes), std::vector<std::string>{name});
        // With Alt (ESC in front, as xterm's metaSendsEscape and urxvt send it).
        EXPECT_EQ(shortReadNames("\x1b" + bytes), std::vector<std::string>{"alt+" + name});
    }
}

}  // namespace
}  // namespace searchbox::input
