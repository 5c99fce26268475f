// The decoder against an outside oracle: the bytes that xterm and nine other terminals sent for
// 124 keys, recorded from each terminal in raw mode with synthetic key presses
// (data/terminal-keys.tsv). Every recording must decode to what its key means, and the editing
// keys must make their edit on the field; where a terminal sends something else, the exception
// says why. The file is read at test time: a recording added to it is checked at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "field/field_test_helpers.h"
#include "searchbox/input/key_decoder.h"
#include "support/input_description.h"

namespace searchbox::input {

using namespace searchbox::core;
namespace {

using test::hex;
using test::shortReadNames;

// The recording's cells: "ESC" is the byte 0x1B (a space after it is for reading only), "\xNN" any
// other byte outside printable ASCII, printable ASCII itself.
std::string recordedBytes(std::string_view cell) {
    std::string bytes;
    while (!cell.empty()) {
        if (cell.starts_with("ESC")) {
            bytes += '\x1b';
            cell.remove_prefix(cell.starts_with("ESC ") ? 4 : 3);
        } else if (cell.size() >= 4 && cell.starts_with("\\x")) {
            bytes += static_cast<char>(std::stoi(std::string(cell.substr(2, 2)), nullptr, 16));
            cell.remove_prefix(4);
        } else {
            bytes += cell.front();
            cell.remove_prefix(1);
        }
    }
    return bytes;
}

constexpr std::string_view kKept = "(nothing)";  // the terminal kept the key for itself

struct Recording {
    std::vector<std::string> terminals;
    // key row -> terminal -> cell
    std::map<std::string, std::map<std::string, std::string>> cells;
    std::vector<std::string> keyOrder;
};

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

Recording readRecording() {
    Recording recording;
    std::ifstream in(SEARCHBOX_SOURCE_DIR "/tests/terminal/input/data/terminal-keys.tsv");
    std::string line;
    if (!std::getline(in, line)) {
        ADD_FAILURE() << "cannot read tests/terminal/input/data/terminal-keys.tsv";
        return recording;
    }
    std::vector<std::string> header = splitTabs(line);
    recording.terminals.assign(header.begin() + 1, header.end());
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitTabs(line);
        EXPECT_EQ(fields.size(), header.size()) << line;
        if (fields.size() != header.size()) continue;
        recording.keyOrder.push_back(fields[0]);
        for (std::size_t i = 1; i < fields.size(); ++i)
            recording.cells[fields[0]][header[i]] = fields[i];
    }
    return recording;
}

TEST(RecordedKeys, ReadingTheRecordedCells) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"q", "q"},
        {"\\x09", "\t"},
        {"ESC ", "\x1b"},
        {"ESC [1;7D", "\x1b[1;7D"},
        {"ESC \\x7f", "\x1b\x7f"},
        {"\\xc3\\xa2", "\xc3\xa2"},
        {"ESC [200~SELESC [201~", "\x1b[200~SEL\x1b[201~"},
        {"ESC [200~ESC [201~", "\x1b[200~\x1b[201~"},
    };
    for (const auto& [cell, bytes] : cases) EXPECT_EQ(recordedBytes(cell), bytes) << cell;
}

// The field the editing keys act on: "alpha be|ta gamma", where every edit gives a different
// value or cursor (a word deletion is not a character deletion, Delete is not Alt+D).
const std::string kValue = "alpha beta gamma";
constexpr int kPos = 8;

struct Effect {
    std::string value = kValue;
    int pos = kPos;
};
const Effect kNoEdit{};

// What each recorded key means: the key name it must decode to, and what it does to the field.
// An empty name: a key that has no kind here, one unknown sequence that types nothing (the
// program reads no Ctrl+Delete or Ctrl+F5, say, and must not type their bytes either).
struct Meaning {
    std::string name;
    Effect effect;
};

const Effect kDeleteCharacterBackward{"alpha bta gamma", 7};
const Effect kDeleteWordBackward{"alpha ta gamma", 6};
const Effect kDeleteCharacterForward{"alpha bea gamma", 8};
const Effect kDeleteWordForward{"alpha be gamma", 8};
const Effect kWordBackward{kValue, 6};
const Effect kWordForward{kValue, 10};

std::map<std::string, Meaning> meanings() {
    std::map<std::string, Meaning> table = {
        {"q", {"q", {"alpha beqta gamma", 9}}},
        {"a", {"a", {"alpha beata gamma", 9}}},
        {"Tab", {"tab", kNoEdit}},
        {"Return", {"enter", kNoEdit}},
        {"Escape", {"esc", kNoEdit}},
        {"space", {" ", {"alpha be ta gamma", 9}}},
        {"ctrl+a", {"ctrl+a", {kValue, 0}}},
        {"ctrl+b", {"ctrl+b", {kValue, 7}}},
        {"ctrl+c", {"ctrl+c", kNoEdit}},  // quits, on the search screen
        {"ctrl+d", {"ctrl+d", kDeleteCharacterForward}},
        {"ctrl+e", {"ctrl+e", {kValue, 16}}},
        {"ctrl+f", {"ctrl+f", {kValue, 9}}},
        {"ctrl+h", {"ctrl+h", kDeleteCharacterBackward}},
        {"ctrl+k", {"ctrl+k", {"alpha be", 8}}},
        {"ctrl+u", {"ctrl+u", {"ta gamma", 0}}},
        {"ctrl+v", {"ctrl+v", kNoEdit}},  // the clipboard's text arrives later, as a message
        {"ctrl+w", {"ctrl+w", kDeleteWordBackward}},
        {"ctrl+n", {"ctrl+n", kNoEdit}},
        {"ctrl+p", {"ctrl+p", kNoEdit}},
        {"alt+b", {"alt+b", kWordBackward}},
        {"alt+f", {"alt+f", kWordForward}},
        {"alt+d", {"alt+d", kDeleteWordForward}},
        {"alt+q", {"alt+q", {"alpha beqta gamma", 9}}},
        {"ctrl+alt+Left", {"alt+ctrl+left", kNoEdit}},
        {"ctrl+alt+Right", {"alt+ctrl+right", kNoEdit}},
        {"ctrl+shift+Left", {"ctrl+shift+left", kNoEdit}},
        {"ctrl+shift+Right", {"ctrl+shift+right", kNoEdit}},
        {"ctrl+BackSpace", {"ctrl+h", kDeleteCharacterBackward}},
        {"alt+BackSpace", {"alt+backspace", kDeleteWordBackward}},
        {"ctrl+Delete", {"", kNoEdit}},
        {"alt+Delete", {"alt+delete", kDeleteWordForward}},
        {"KP_Enter", {"enter", kNoEdit}},
        {"KP_Home", {"home", {kValue, 0}}},
        {"KP_End", {"end", {kValue, 16}}},
        {"KP_Delete", {"delete", kDeleteCharacterForward}},
        {"Left", {"left", {kValue, 7}}},
        {"shift+Left", {"shift+left", kNoEdit}},
        {"ctrl+Left", {"ctrl+left", kWordBackward}},
        {"alt+Left", {"alt+left", kWordBackward}},
        {"Right", {"right", {kValue, 9}}},
        {"shift+Right", {"shift+right", kNoEdit}},
        {"ctrl+Right", {"ctrl+right", kWordForward}},
        {"alt+Right", {"alt+right", kWordForward}},
        {"Home", {"home", {kValue, 0}}},
        {"End", {"end", {kValue, 16}}},
        {"Delete", {"delete", kDeleteCharacterForward}},
        {"shift+Delete", {"", kNoEdit}},
        {"BackSpace", {"backspace", kDeleteCharacterBackward}},
        {"shift+BackSpace", {"backspace", kDeleteCharacterBackward}},
        {"Insert", {"insert", kNoEdit}},
        {"ctrl+Insert", {"", kNoEdit}},
        {"alt+Insert", {"alt+insert", kNoEdit}},
        {"Prior", {"pgup", kNoEdit}},
        {"shift+Prior", {"", kNoEdit}},
        {"ctrl+Prior", {"ctrl+pgup", kNoEdit}},
        {"alt+Prior", {"alt+pgup", kNoEdit}},
        {"Next", {"pgdown", kNoEdit}},
        {"shift+Next", {"", kNoEdit}},
        {"ctrl+Next", {"ctrl+pgdown", kNoEdit}},
        {"alt+Next", {"alt+pgdown", kNoEdit}},
        {"shift+Insert", {"[SEL]", {"alpha beSELta gamma", 11}}},    // the primary selection
        {"ctrl+shift+v", {"[CLIP]", {"alpha beCLIPta gamma", 12}}},  // the clipboard
    };
    // The arrows up and down, and Home and End with their modifiers: no edit but their own.
    for (const std::string key : {"Up", "Down", "Home", "End"}) {
        std::string name = key;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return static_cast<char>(std::tolower(c)); });
        for (const std::string modifier : {"shift+", "ctrl+", "alt+"})
            table[modifier + key] = {modifier + name, kNoEdit};
        if (key == "Up" || key == "Down") table[key] = {name, kNoEdit};
    }
    // Function keys in xterm's numbering: Shift+F1 to F8 count as F13 to F20, and Shift beyond
    // F8 and Ctrl on any of them have no key here.
    for (int n = 1; n <= 12; ++n) {
        const std::string key = "F" + std::to_string(n);
        const std::string name = "f" + std::to_string(n);
        table[key] = {name, kNoEdit};
        table["alt+" + key] = {"alt+" + name, kNoEdit};
        table["shift+" + key] = {n <= 8 ? "f" + std::to_string(n + 12) : "", kNoEdit};
        table["ctrl+" + key] = {"", kNoEdit};
    }
    return table;
}

// A terminal that sends a key in a form of its own: what the program makes of it, and whether
// that is still the key's edit.
struct Exception {
    std::string key;
    std::vector<std::string> terminals;
    std::string decodesTo;  // the key name, or the readable message
    bool sameEdit;
    std::string why;
};

const std::vector<Exception> kExceptions = {
    // Stock xterm (metaSendsEscape off) and mlterm set the eighth bit for Alt: Alt+B arrives as
    // U+00E2, which no program can tell from a typed "â".
    {"alt+b", {"xterm", "mlterm"}, "\xc3\xa2", false, "8-bit Alt: U+00E2"},
    {"alt+f", {"xterm", "mlterm"}, "\xc3\xa6", false, "8-bit Alt: U+00E6"},
    {"alt+d", {"xterm", "mlterm"}, "\xc3\xa4", false, "8-bit Alt: U+00E4"},
    {"alt+q", {"xterm", "mlterm"}, "\xc3\xb1", false, "8-bit Alt: U+00F1"},
    {"alt+BackSpace", {"xterm"}, "\xc3\xbf", false, "8-bit Alt: DEL with the eighth bit, U+00FF"},
    {"alt+BackSpace", {"mlterm"}, "backspace", false, "mlterm drops Alt from Backspace"},
    // qterminal's Backspace is Ctrl+H, so its Alt+Backspace is ESC Ctrl+H; both keep their edits.
    {"BackSpace", {"qterminal"}, "ctrl+h", true, "qterminal's Backspace sends Ctrl+H"},
    {"shift+BackSpace", {"qterminal"}, "ctrl+h", true, "qterminal's Backspace sends Ctrl+H"},
    {"alt+BackSpace", {"qterminal"}, "alt+ctrl+h", true, "qterminal's Backspace sends Ctrl+H"},
    {"ctrl+BackSpace",
     {"mlterm", "zutty", "qterminal"},
     "backspace",
     true,
     "DEL where the others send Ctrl+H: a character deleted either way"},
    {"KP_Enter", {"alacritty"}, "ctrl+j", true, "alacritty sends LF for the keypad's Enter"},
    // zutty sends the keypad's own characters for its Home, End and Delete, and they are typed.
    {"KP_Home", {"zutty"}, "7", false, "zutty sends the keypad's 7"},
    {"KP_End", {"zutty"}, "1", false, "zutty sends the keypad's 1"},
    {"KP_Delete", {"zutty"}, ".", false, "zutty sends the keypad's ."},
    {"shift+Prior", {"qterminal"}, "pgup", true, "qterminal sends Shift+PgUp as PgUp"},
    {"shift+Next", {"qterminal"}, "pgdown", true, "qterminal sends Shift+PgDown as PgDown"},
    {"shift+Insert",
     {"konsole"},
     "[CLIP]",
     false,
     "konsole pastes the clipboard, not the selection"},
    {"ctrl+shift+v",
     {"xterm", "mlterm"},
     "ctrl+v",
     false,
     "no paste on Ctrl+Shift+V: Ctrl+V reaches the program, which pastes with the clipboard "
     "program"},
    {"ctrl+shift+v",
     {"gnome-terminal", "xfce4-terminal"},
     "[]",
     false,
     "VTE's paste of the recorder's clipboard came empty: an empty paste, which inserts nothing"},
};

// The keys each terminal kept for itself (its own shortcuts), as the recording has them.
const std::map<std::string, std::set<std::string>> kKeptKeys = {
    {"xterm", {"shift+Prior", "shift+Next"}},            // scroll-back
    {"kitty", {"ctrl+shift+Left", "ctrl+shift+Right"}},  // tabs
    {"alacritty", {}},
    {"foot", {}},
    {"konsole", {"F11", "shift+F1", "ctrl+F1"}},                                // full screen, help
    {"gnome-terminal", {"ctrl+Insert", "F11", "F10", "alt+F10", "shift+F10"}},  // copy, menus
    {"xfce4-terminal", {"alt+f", "ctrl+Insert", "F11", "F10", "shift+F10", "F1"}},  // menus, help
    {"mlterm",  // its own shortcuts
     {"KP_Delete", "shift+Prior", "shift+Next", "shift+F2", "ctrl+F2", "alt+F2", "F3", "shift+F3",
      "ctrl+F3", "shift+F4", "ctrl+F4", "alt+F4", "F5", "shift+F5", "shift+F1", "ctrl+F1"}},
    {"zutty", {"shift+Prior", "shift+Next"}},  // scroll-back
    {"qterminal", {"F11"}},                    // full screen
};

const Exception* exceptionFor(const std::string& key, const std::string& terminal) {
    for (const Exception& exception : kExceptions) {
        if (exception.key == key &&
            std::find(exception.terminals.begin(), exception.terminals.end(), terminal) !=
                exception.terminals.end())
            return &exception;
    }
    return nullptr;
}

// The one name the bytes decode to: a key name, or the readable form of another message.
std::vector<std::string> expectedNames(const std::string& name, const std::string& bytes) {
    if (name.empty()) return {"unknown-sequence " + hex(bytes)};
    return {name};
}

// The field after the bytes arrive, decoded, in one read.
Effect effectOn(const std::string& bytes) {
    field::TextInput input = field::testing::searchField(kValue, kPos);
    KeyDecoder decoder;
    decoder.feed(bytes, false, [&input](Msg&& msg) {
        input = field::testing::feed(std::move(input), msg);
        return true;
    });
    return {field::testing::valueOf(input), field::position(input)};
}

TEST(RecordedKeys, TheRecordingIsWhole) {
    const Recording recording = readRecording();
    EXPECT_EQ(recording.terminals,
              (std::vector<std::string>{"xterm", "kitty", "alacritty", "foot", "konsole",
                                        "gnome-terminal", "xfce4-terminal", "mlterm", "zutty",
                                        "qterminal"}));
    EXPECT_EQ(recording.keyOrder.size(), 124u);
    const std::map<std::string, Meaning> table = meanings();
    std::set<std::string> recorded(recording.keyOrder.begin(), recording.keyOrder.end());
    EXPECT_EQ(recorded.size(), recording.keyOrder.size()) << "a key recorded twice";
    for (const std::string& key : recording.keyOrder)
        EXPECT_TRUE(table.contains(key)) << key << " has no meaning in the table";
    for (const auto& [key, meaning] : table)
        EXPECT_TRUE(recorded.contains(key)) << key << " is not in the recording";
}

TEST(RecordedKeys, EveryRecordingDecodesToWhatItsKeyMeans) {
    const Recording recording = readRecording();
    const std::map<std::string, Meaning> table = meanings();
    std::set<std::pair<const Exception*, std::string>> met;
    for (const std::string& key : recording.keyOrder) {
        const auto meaning = table.find(key);
        if (meaning == table.end()) continue;  // reported by the test above
        for (const auto& [terminal, cell] : recording.cells.at(key)) {
            if (cell == kKept) continue;
            const std::string bytes = recordedBytes(cell);
            SCOPED_TRACE(terminal + " " + key + " = " + cell);
            const std::vector<std::string> decoded = shortReadNames(bytes);
            if (const Exception* exception = exceptionFor(key, terminal)) {
                met.insert({exception, terminal});
                EXPECT_EQ(decoded, expectedNames(exception->decodesTo, bytes)) << exception->why;
                // An exception that has begun to work is no exception any more.
                EXPECT_NE(decoded, expectedNames(meaning->second.name, bytes)) << exception->why;
                continue;
            }
            EXPECT_EQ(decoded, expectedNames(meaning->second.name, bytes));
        }
    }
    for (const Exception& exception : kExceptions) {
        for (const std::string& terminal : exception.terminals)
            EXPECT_TRUE(met.contains({&exception, terminal}))
                << terminal << " no longer sends " << exception.key << " as listed";
    }
}

TEST(RecordedKeys, EveryRecordingMakesItsKeysEditOnTheField) {
    const Recording recording = readRecording();
    const std::map<std::string, Meaning> table = meanings();
    for (const std::string& key : recording.keyOrder) {
        const auto meaning = table.find(key);
        if (meaning == table.end()) continue;
        for (const auto& [terminal, cell] : recording.cells.at(key)) {
            const Exception* exception = exceptionFor(key, terminal);
            if (cell == kKept || (exception && !exception->sameEdit)) continue;
            SCOPED_TRACE(terminal + " " + key + " = " + cell);
            const Effect effect = effectOn(recordedBytes(cell));
            EXPECT_EQ(effect.value, meaning->second.effect.value);
            EXPECT_EQ(effect.pos, meaning->second.effect.pos);
        }
    }
}

TEST(RecordedKeys, TheKeysEachTerminalKeepsForItself) {
    const Recording recording = readRecording();
    for (const std::string& terminal : recording.terminals) {
        SCOPED_TRACE(terminal);
        std::set<std::string> kept;
        for (const std::string& key : recording.keyOrder) {
            if (recording.cells.at(key).at(terminal) == kKept) kept.insert(key);
        }
        ASSERT_TRUE(kKeptKeys.contains(terminal));
        EXPECT_EQ(kept, kKeptKeys.at(terminal));
    }
}

}  // namespace
}  // namespace searchbox::input
