// Key events: one key press or one pasted text, with its kind, characters and flags, and the key
// name by which every key is recognised. Decoding bytes into key events lives elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace searchbox::input {

// A control character's kind carries its byte value; every other kind a negative code.
// clang-format off
enum class KeyKind : std::int16_t {
    CtrlAt = 0, CtrlA, CtrlB, CtrlC, CtrlD, CtrlE, CtrlF, CtrlG, CtrlH, Tab, CtrlJ, CtrlK, CtrlL,
    Enter, CtrlN, CtrlO, CtrlP, CtrlQ, CtrlR, CtrlS, CtrlT, CtrlU, CtrlV, CtrlW, CtrlX, CtrlY,
    CtrlZ, Esc, CtrlBackslash, CtrlCloseBracket, CtrlCaret, CtrlUnderscore,
    Backspace = 127,

    Text = -1,
    Up = -2, Down = -3, Right = -4, Left = -5,
    ShiftTab = -6,
    Home = -7, End = -8,
    PgUp = -9, PgDown = -10, CtrlPgUp = -11, CtrlPgDown = -12,
    Delete = -13, Insert = -14,
    Space = -15,
    CtrlUp = -16, CtrlDown = -17, CtrlRight = -18, CtrlLeft = -19,
    CtrlHome = -20, CtrlEnd = -21,
    ShiftUp = -22, ShiftDown = -23, ShiftRight = -24, ShiftLeft = -25,
    ShiftHome = -26, ShiftEnd = -27,
    CtrlShiftUp = -28, CtrlShiftDown = -29, CtrlShiftLeft = -30, CtrlShiftRight = -31,
    CtrlShiftHome = -32, CtrlShiftEnd = -33,
    // Spelt out: an enumerator without a value would count upwards, into CtrlShiftEnd.
    F1 = -34, F2 = -35, F3 = -36, F4 = -37, F5 = -38, F6 = -39, F7 = -40, F8 = -41, F9 = -42,
    F10 = -43, F11 = -44, F12 = -45, F13 = -46, F14 = -47, F15 = -48, F16 = -49, F17 = -50,
    F18 = -51, F19 = -52, F20 = -53,
};
// clang-format on

// One kind and the name its key name uses; the text kind has none (its name is made from its
// characters).
struct KeyKindName {
    KeyKind kind;
    std::string_view name;
};

// Every kind, each once: the one list that the names are looked up in and that whatever needs
// every kind (tests, fuzz targets, tools) walks. A new kind is an enumerator above and a row here.
// clang-format off
inline constexpr std::array kKeyKinds = {
    KeyKindName{KeyKind::CtrlAt, "ctrl+@"},
    KeyKindName{KeyKind::CtrlA, "ctrl+a"},
    KeyKindName{KeyKind::CtrlB, "ctrl+b"},
    KeyKindName{KeyKind::CtrlC, "ctrl+c"},
    KeyKindName{KeyKind::CtrlD, "ctrl+d"},
    KeyKindName{KeyKind::CtrlE, "ctrl+e"},
    KeyKindName{KeyKind::CtrlF, "ctrl+f"},
    KeyKindName{KeyKind::CtrlG, "ctrl+g"},
    KeyKindName{KeyKind::CtrlH, "ctrl+h"},
    KeyKindName{KeyKind::Tab, "tab"},
    KeyKindName{KeyKind::CtrlJ, "ctrl+j"},
    KeyKindName{KeyKind::CtrlK, "ctrl+k"},
    KeyKindName{KeyKind::CtrlL, "ctrl+l"},
    KeyKindName{KeyKind::Enter, "enter"},
    KeyKindName{KeyKind::CtrlN, "ctrl+n"},
    KeyKindName{KeyKind::CtrlO, "ctrl+o"},
    KeyKindName{KeyKind::CtrlP, "ctrl+p"},
    KeyKindName{KeyKind::CtrlQ, "ctrl+q"},
    KeyKindName{KeyKind::CtrlR, "ctrl+r"},
    KeyKindName{KeyKind::CtrlS, "ctrl+s"},
    KeyKindName{KeyKind::CtrlT, "ctrl+t"},
    KeyKindName{KeyKind::CtrlU, "ctrl+u"},
    KeyKindName{KeyKind::CtrlV, "ctrl+v"},
    KeyKindName{KeyKind::CtrlW, "ctrl+w"},
    KeyKindName{KeyKind::CtrlX, "ctrl+x"},
    KeyKindName{KeyKind::CtrlY, "ctrl+y"},
    KeyKindName{KeyKind::CtrlZ, "ctrl+z"},
    KeyKindName{KeyKind::Esc, "esc"},
    KeyKindName{KeyKind::CtrlBackslash, "ctrl+\\"},
    KeyKindName{KeyKind::CtrlCloseBracket, "ctrl+]"},
    KeyKindName{KeyKind::CtrlCaret, "ctrl+^"},
    KeyKindName{KeyKind::CtrlUnderscore, "ctrl+_"},
    KeyKindName{KeyKind::Backspace, "backspace"},
    KeyKindName{KeyKind::Text, ""},
    KeyKindName{KeyKind::Up, "up"},
    KeyKindName{KeyKind::Down, "down"},
    KeyKindName{KeyKind::Right, "right"},
    KeyKindName{KeyKind::Left, "left"},
    KeyKindName{KeyKind::ShiftTab, "shift+tab"},
    KeyKindName{KeyKind::Home, "home"},
    KeyKindName{KeyKind::End, "end"},
    KeyKindName{KeyKind::PgUp, "pgup"},
    KeyKindName{KeyKind::PgDown, "pgdown"},
    KeyKindName{KeyKind::CtrlPgUp, "ctrl+pgup"},
    KeyKindName{KeyKind::CtrlPgDown, "ctrl+pgdown"},
    KeyKindName{KeyKind::Delete, "delete"},
    KeyKindName{KeyKind::Insert, "insert"},
    KeyKindName{KeyKind::Space, " "},
    KeyKindName{KeyKind::CtrlUp, "ctrl+up"},
    KeyKindName{KeyKind::CtrlDown, "ctrl+down"},
    KeyKindName{KeyKind::CtrlRight, "ctrl+right"},
    KeyKindName{KeyKind::CtrlLeft, "ctrl+left"},
    KeyKindName{KeyKind::CtrlHome, "ctrl+home"},
    KeyKindName{KeyKind::CtrlEnd, "ctrl+end"},
    KeyKindName{KeyKind::ShiftUp, "shift+up"},
    KeyKindName{KeyKind::ShiftDown, "shift+down"},
    KeyKindName{KeyKind::ShiftRight, "shift+right"},
    KeyKindName{KeyKind::ShiftLeft, "shift+left"},
    KeyKindName{KeyKind::ShiftHome, "shift+home"},
    KeyKindName{KeyKind::ShiftEnd, "shift+end"},
    KeyKindName{KeyKind::CtrlShiftUp, "ctrl+shift+up"},
    KeyKindName{KeyKind::CtrlShiftDown, "ctrl+shift+down"},
    KeyKindName{KeyKind::CtrlShiftLeft, "ctrl+shift+left"},
    KeyKindName{KeyKind::CtrlShiftRight, "ctrl+shift+right"},
    KeyKindName{KeyKind::CtrlShiftHome, "ctrl+shift+home"},
    KeyKindName{KeyKind::CtrlShiftEnd, "ctrl+shift+end"},
    KeyKindName{KeyKind::F1, "f1"},
    KeyKindName{KeyKind::F2, "f2"},
    KeyKindName{KeyKind::F3, "f3"},
    KeyKindName{KeyKind::F4, "f4"},
    KeyKindName{KeyKind::F5, "f5"},
    KeyKindName{KeyKind::F6, "f6"},
    KeyKindName{KeyKind::F7, "f7"},
    KeyKindName{KeyKind::F8, "f8"},
    KeyKindName{KeyKind::F9, "f9"},
    KeyKindName{KeyKind::F10, "f10"},
    KeyKindName{KeyKind::F11, "f11"},
    KeyKindName{KeyKind::F12, "f12"},
    KeyKindName{KeyKind::F13, "f13"},
    KeyKindName{KeyKind::F14, "f14"},
    KeyKindName{KeyKind::F15, "f15"},
    KeyKindName{KeyKind::F16, "f16"},
    KeyKindName{KeyKind::F17, "f17"},
    KeyKindName{KeyKind::F18, "f18"},
    KeyKindName{KeyKind::F19, "f19"},
    KeyKindName{KeyKind::F20, "f20"},
};
// clang-format on

inline constexpr int kKeyKindCount = static_cast<int>(kKeyKinds.size());

class MappedBytes;

// The characters of a key event, as UTF-8 (a paste can be megabytes, so no 32-bit code points
// here). A short text lives in a string; a long paste keeps the memory the decoder collected it
// in, so handing it over copies nothing. Never changed once made, so copies share a long text.
class KeyText {
  public:
    KeyText() = default;
    KeyText(std::string text) : inPlace_(std::move(text)) {}
    KeyText(std::string_view text) : inPlace_(text) {}
    KeyText(const char* text) : inPlace_(text) {}
    explicit KeyText(MappedBytes&& mapped);

    std::string_view view() const;
    std::size_t size() const { return view().size(); }
    bool empty() const { return size() == 0; }

    friend bool operator==(const KeyText& a, const KeyText& b) { return a.view() == b.view(); }

  private:
    std::string inPlace_;
    std::shared_ptr<const MappedBytes> mapped_;  // set for a long paste; inPlace_ is empty then
};

struct KeyEvent {
    KeyKind kind = KeyKind::Text;
    // Text kind: the characters typed or pasted; space kind: " "; empty for every other kind.
    KeyText text;
    bool alt = false;    // the key came with Alt (ESC in front, or a modifier that includes Alt)
    bool paste = false;  // the text arrived as one bracketed paste; only with the text kind

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The kind's own name, lower case as every key name: "enter", "esc", "tab", "backspace",
// "ctrl+a", "up", "pgup", "shift+tab", "delete", "f1", " " for the space kind; empty for the text
// kind and for a value that is no kind.
std::string_view kindName(KeyKind kind);

// "alt+" when the alt flag is set, then the text (in "[" "]" when pasted) or the kind's name. A
// kind without a name gives the empty name, without "alt+".
std::string keyName(const KeyEvent& key);

// Whether the key's name is exactly `name`, without building it: a paste's name holds the whole
// pasted text, which may be megabytes.
bool keyNameIs(const KeyEvent& key, std::string_view name);

// The length of the key's name in bytes, without building it.
std::size_t keyNameLength(const KeyEvent& key);

}  // namespace searchbox::input
