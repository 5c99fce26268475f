#include "terminal/input/sequence_table.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <type_traits>

namespace searchbox::input {
namespace {

using K = KeyKind;

// The base list. In the xterm forms CSI 1;m X the modifier parameter m is 1 plus the sum of
// shift 1, alt 2 and ctrl 4.
constexpr std::array<BaseSequence, 157> kBaseList = {{
    // xterm: cursor keys in normal and application mode.
    {"\x1b[A", K::Up, false},
    {"\x1b[B", K::Down, false},
    {"\x1b[C", K::Right, false},
    {"\x1b[D", K::Left, false},
    {"\x1bOA", K::Up, false},
    {"\x1bOB", K::Down, false},
    {"\x1bOC", K::Right, false},
    {"\x1bOD", K::Left, false},

    // xterm: cursor keys, Home and End with a modifier parameter.
    {"\x1b[1;2A", K::ShiftUp, false},
    {"\x1b[1;3A", K::Up, true},
    {"\x1b[1;4A", K::ShiftUp, true},
    {"\x1b[1;5A", K::CtrlUp, false},
    {"\x1b[1;6A", K::CtrlShiftUp, false},
    {"\x1b[1;7A", K::CtrlUp, true},
    {"\x1b[1;8A", K::CtrlShiftUp, true},
    {"\x1b[1;2B", K::ShiftDown, false},
    {"\x1b[1;3B", K::Down, true},
    {"\x1b[1;4B", K::ShiftDown, true},
    {"\x1b[1;5B", K::CtrlDown, false},
    {"\x1b[1;6B", K::CtrlShiftDown, false},
    {"\x1b[1;7B", K::CtrlDown, true},
    {"\x1b[1;8B", K::CtrlShiftDown, true},
    {"\x1b[1;2C", K::ShiftRight, false},
    {"\x1b[1;3C", K::Right, true},
    {"\x1b[1;4C", K::ShiftRight, true},
    {"\x1b[1;5C", K::CtrlRight, false},
    {"\x1b[1;6C", K::CtrlShiftRight, false},
    {"\x1b[1;7C", K::CtrlRight, true},
    {"\x1b[1;8C", K::CtrlShiftRight, true},
    {"\x1b[1;2D", K::ShiftLeft, false},
    {"\x1b[1;3D", K::Left, true},
    {"\x1b[1;4D", K::ShiftLeft, true},
    {"\x1b[1;5D", K::CtrlLeft, false},
    {"\x1b[1;6D", K::CtrlShiftLeft, false},
    {"\x1b[1;7D", K::CtrlLeft, true},
    {"\x1b[1;8D", K::CtrlShiftLeft, true},
    {"\x1b[1;2H", K::ShiftHome, false},
    {"\x1b[1;3H", K::Home, true},
    {"\x1b[1;4H", K::ShiftHome, true},
    {"\x1b[1;5H", K::CtrlHome, false},
    {"\x1b[1;6H", K::CtrlShiftHome, false},
    {"\x1b[1;7H", K::CtrlHome, true},
    {"\x1b[1;8H", K::CtrlShiftHome, true},
    {"\x1b[1;2F", K::ShiftEnd, false},
    {"\x1b[1;3F", K::End, true},
    {"\x1b[1;4F", K::ShiftEnd, true},
    {"\x1b[1;5F", K::CtrlEnd, false},
    {"\x1b[1;6F", K::CtrlShiftEnd, false},
    {"\x1b[1;7F", K::CtrlEnd, true},
    {"\x1b[1;8F", K::CtrlShiftEnd, true},

    // xterm: Shift+Tab, Home and End, the editing keys with their Alt and Ctrl forms.
    {"\x1b[Z", K::ShiftTab, false},
    {"\x1b[H", K::Home, false},
    {"\x1b[F", K::End, false},
    {"\x1b[2~", K::Insert, false},
    {"\x1b[2;3~", K::Insert, true},
    {"\x1b[3~", K::Delete, false},
    {"\x1b[3;3~", K::Delete, true},
    {"\x1b[5~", K::PgUp, false},
    {"\x1b[5;3~", K::PgUp, true},
    {"\x1b[5;5~", K::CtrlPgUp, false},
    {"\x1b[5;7~", K::CtrlPgUp, true},
    {"\x1b[6~", K::PgDown, false},
    {"\x1b[6;3~", K::PgDown, true},
    {"\x1b[6;5~", K::CtrlPgDown, false},
    {"\x1b[6;7~", K::CtrlPgDown, true},

    // xterm: function keys, plain, with Alt (;3) and with Shift (;2, counted as F13 to F20).
    {"\x1bOP", K::F1, false},
    {"\x1bOQ", K::F2, false},
    {"\x1bOR", K::F3, false},
    {"\x1bOS", K::F4, false},
    {"\x1b[1;3P", K::F1, true},
    {"\x1b[1;3Q", K::F2, true},
    {"\x1b[1;3R", K::F3, true},
    {"\x1b[1;3S", K::F4, true},
    {"\x1b[15~", K::F5, false},
    {"\x1b[15;3~", K::F5, true},
    {"\x1b[17~", K::F6, false},
    {"\x1b[18~", K::F7, false},
    {"\x1b[19~", K::F8, false},
    {"\x1b[20~", K::F9, false},
    {"\x1b[21~", K::F10, false},
    {"\x1b[17;3~", K::F6, true},
    {"\x1b[18;3~", K::F7, true},
    {"\x1b[19;3~", K::F8, true},
    {"\x1b[20;3~", K::F9, true},
    {"\x1b[21;3~", K::F10, true},
    {"\x1b[23~", K::F11, false},
    {"\x1b[24~", K::F12, false},
    {"\x1b[23;3~", K::F11, true},
    {"\x1b[24;3~", K::F12, true},
    {"\x1b[1;2P", K::F13, false},
    {"\x1b[1;2Q", K::F14, false},
    {"\x1b[1;2R", K::F15, false},
    {"\x1b[1;2S", K::F16, false},
    {"\x1b[15;2~", K::F17, false},
    {"\x1b[17;2~", K::F18, false},
    {"\x1b[18;2~", K::F19, false},
    {"\x1b[19;2~", K::F20, false},

    // konsole and qterminal: F1 to F4 with a modifier as SS3 m P to S, m as in xterm's CSI 1;m;
    // the modifiers that have no key here are unknown sequences, as their CSI forms are.
    {"\x1bO2P", K::F13, false},
    {"\x1bO2Q", K::F14, false},
    {"\x1bO2R", K::F15, false},
    {"\x1bO2S", K::F16, false},
    {"\x1bO3P", K::F1, true},
    {"\x1bO3Q", K::F2, true},
    {"\x1bO3R", K::F3, true},
    {"\x1bO3S", K::F4, true},

    // kitty: F3 with a modifier as CSI 13;m ~, as the other CSI n ~ function keys (its CSI 1;m R
    // would read as a cursor position report); plain F3 stays SS3 R, and CSI 13 ~ is rxvt's.
    {"\x1b[13;2~", K::F15, false},
    {"\x1b[13;3~", K::F3, true},

    // rxvt: Shift and Ctrl cursor keys.
    {"\x1b[OA", K::ShiftUp, false},
    {"\x1b[OB", K::ShiftDown, false},
    {"\x1b[OC", K::ShiftRight, false},
    {"\x1b[OD", K::ShiftLeft, false},
    {"\x1b[a", K::ShiftUp, false},
    {"\x1b[b", K::ShiftDown, false},
    {"\x1b[c", K::ShiftRight, false},
    {"\x1b[d", K::ShiftLeft, false},
    {"\x1b[Oa", K::CtrlUp, true},
    {"\x1b[Ob", K::CtrlDown, true},
    {"\x1b[Oc", K::CtrlRight, true},
    {"\x1b[Od", K::CtrlLeft, true},
    // rxvt-unicode sends its Ctrl cursor keys as SS3 with a lower-case final byte.
    {"\x1bOa", K::CtrlUp, false},
    {"\x1bOb", K::CtrlDown, false},
    {"\x1bOc", K::CtrlRight, false},
    {"\x1bOd", K::CtrlLeft, false},

    // rxvt: Home, End and the page keys with the modifier as the final byte (^ ctrl, $ shift,
    // @ ctrl and shift).
    {"\x1b[5^", K::CtrlPgUp, false},
    {"\x1b[6^", K::CtrlPgDown, false},
    {"\x1b[7~", K::Home, false},
    {"\x1b[8~", K::End, false},
    {"\x1b[7^", K::CtrlHome, false},
    {"\x1b[7$", K::ShiftHome, false},
    {"\x1b[7@", K::CtrlShiftHome, false},
    {"\x1b[8^", K::CtrlEnd, false},
    {"\x1b[8$", K::ShiftEnd, false},
    {"\x1b[8@", K::CtrlShiftEnd, false},

    // rxvt: F1 to F4 as CSI 11~ to 14~, and Shift+F1 to F8 counted as F13 to F20.
    {"\x1b[11~", K::F1, false},
    {"\x1b[12~", K::F2, false},
    {"\x1b[13~", K::F3, false},
    {"\x1b[14~", K::F4, false},
    {"\x1b[25~", K::F13, false},
    {"\x1b[26~", K::F14, false},
    {"\x1b[28~", K::F15, false},
    {"\x1b[29~", K::F16, false},
    {"\x1b[25;3~", K::F13, true},
    {"\x1b[26;3~", K::F14, true},
    {"\x1b[28;3~", K::F15, true},
    {"\x1b[29;3~", K::F16, true},
    {"\x1b[31~", K::F17, false},
    {"\x1b[32~", K::F18, false},
    {"\x1b[33~", K::F19, false},
    {"\x1b[34~", K::F20, false},

    // Linux console: Home and End as CSI 1~ and 4~, F1 to F5 as CSI [A to [E.
    {"\x1b[1~", K::Home, false},
    {"\x1b[4~", K::End, false},
    {"\x1b[[A", K::F1, false},
    {"\x1b[[B", K::F2, false},
    {"\x1b[[C", K::F3, false},
    {"\x1b[[D", K::F4, false},
    {"\x1b[[E", K::F5, false},

    // st: Delete outside application-keypad mode (the mode this program leaves the keypad in).
    {"\x1b[P", K::Delete, false},
}};

constexpr char kEsc = '\x1b';

// The table, worked out by the compiler from the base list: each entry's bytes as one word
// (byte i in bits 8i to 8i+7), its length and the key event it gives. Only the events are made
// at run time, in storage of their own: the start allocates nothing for the table.
struct Derived {
    std::uint64_t word = 0;
    std::uint8_t length = 0;
    KeyKind kind = KeyKind::Text;
    bool alt = false;
    std::uint8_t event = 0;  // into the events, one for each kind and Alt flag that occurs
};

constexpr std::uint64_t wordOf(std::string_view bytes) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    return word;
}

constexpr Derived derived(std::string_view bytes, KeyKind kind, bool alt) {
    return {wordOf(bytes), static_cast<std::uint8_t>(bytes.size()), kind, alt};
}

constexpr std::size_t kControlCount = 31;  // 0x01..0x1F but ESC, and DEL
constexpr std::size_t kEntryCount = [] {
    std::size_t count = kBaseList.size();
    for (const BaseSequence& base : kBaseList) count += base.alt ? 0 : 1;
    return count + 2 * kControlCount + 3;
}();

constexpr std::array<Derived, kEntryCount> deriveEntries() {
    std::array<Derived, kEntryCount> entries{};
    std::size_t n = 0;
    // The base list; each of its entries without Alt once more with ESC in front, with Alt.
    for (const BaseSequence& base : kBaseList) {
        entries[n++] = derived(base.bytes, base.kind, base.alt);
        if (!base.alt) {
            const std::uint64_t word = (wordOf(base.bytes) << 8) | static_cast<unsigned char>(kEsc);
            entries[n++] = {word, static_cast<std::uint8_t>(base.bytes.size() + 1), base.kind,
                            true};
        }
    }
    // Control bytes other than ESC (and NUL, which the decoder treats apart), and DEL: alone, and
    // with ESC in front for Alt.
    for (int byte = 0x01; byte <= 0x7F; ++byte) {
        if (byte == 0x1B || (byte > 0x1F && byte < 0x7F)) continue;
        const auto kind = static_cast<KeyKind>(byte);
        entries[n++] = {static_cast<std::uint64_t>(byte), 1, kind, false};
        entries[n++] = {static_cast<std::uint64_t>(byte) << 8 | 0x1B, 2, kind, true};
    }
    // The space bar, alone and with Alt, and ESC ESC.
    entries[n++] = derived(" ", KeyKind::Space, false);
    entries[n++] = derived("\x1b ", KeyKind::Space, true);
    entries[n++] = derived("\x1b\x1b", KeyKind::Esc, true);
    // Longest first, and by word within one length, for the binary search.
    std::sort(entries.begin(), entries.end(), [](const Derived& a, const Derived& b) {
        return a.length != b.length ? a.length > b.length : a.word < b.word;
    });
    return entries;
}

// The kinds with their Alt flags that the entries give, each once.
struct EventKey {
    KeyKind kind = KeyKind::Text;
    bool alt = false;
};

// The entries with their events: each entry names the event of its kind and Alt flag, made in
// the order first met. There are never more events than entries; the first `eventCount` count.
struct Table {
    std::array<Derived, kEntryCount> entries{};
    std::array<EventKey, kEntryCount> events{};
    std::size_t eventCount = 0;
};
constexpr Table kTable = [] {
    Table table{deriveEntries(), {}, 0};
    for (Derived& entry : table.entries) {
        std::size_t event = 0;
        while (event < table.eventCount &&
               (table.events[event].kind != entry.kind || table.events[event].alt != entry.alt))
            ++event;
        if (event == table.eventCount) table.events[table.eventCount++] = {entry.kind, entry.alt};
        entry.event = static_cast<std::uint8_t>(event);
    }
    return table;
}();
constexpr const std::array<Derived, kEntryCount>& kEntries = kTable.entries;
constexpr std::size_t kEventCount = kTable.eventCount;
static_assert(kEventCount <= 256);

static_assert(std::adjacent_find(kEntries.begin(), kEntries.end(),
                                 [](const Derived& a, const Derived& b) {
                                     return a.length == b.length && a.word == b.word;
                                 }) == kEntries.end(),
              "a byte string is in the table twice");
static_assert(kEntries.front().length <= 8 && kEntries.back().length >= 1);

// Where each length's entries begin and end in kEntries.
struct Span {
    std::size_t first = 0;
    std::size_t end = 0;
};
constexpr std::array<Span, 9> kByLength = [] {
    std::array<Span, 9> spans{};
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        Span& span = spans[kEntries[i].length];
        if (span.end == 0) span.first = i;
        span.end = i + 1;
    }
    return spans;
}();

constexpr std::size_t kLengthCount = [] {
    std::size_t count = 0;
    for (const Span& span : kByLength) count += span.end > 0 ? 1 : 0;
    return count;
}();

constexpr std::array<std::size_t, kLengthCount> kLengths = [] {
    std::array<std::size_t, kLengthCount> lengths{};
    std::size_t n = 0;
    for (std::size_t length = kByLength.size(); length-- > 0;)
        if (kByLength[length].end > 0) lengths[n++] = length;
    return lengths;
}();

// The longest entry each byte begins, 0 for none: the space and most control bytes begin only
// themselves, so their look-up tries one length instead of every one.
constexpr std::array<std::uint8_t, 256> kLongestFrom = [] {
    std::array<std::uint8_t, 256> longest{};
    for (const Derived& entry : kEntries) {
        std::uint8_t& most = longest[entry.word & 0xFF];
        most = std::max(most, static_cast<std::uint8_t>(entry.length));
    }
    return longest;
}();

}  // namespace

std::span<const BaseSequence> SequenceTable::baseList() {
    return kBaseList;
}

const SequenceTable& SequenceTable::instance() {
    // Nothing of it is torn down by exit(): at an abnormal end the input reader may still be
    // decoding while the static destructors run, and the table has none.
    static const SequenceTable table;
    static_assert(std::is_trivially_destructible_v<SequenceTable>);
    return table;
}

SequenceTable::SequenceTable() {
    // The events in storage of their own that is never torn down: the table outlives exit().
    alignas(KeyEvent) static unsigned char storage[sizeof(KeyEvent) * kEventCount];
    for (std::size_t i = 0; i < kEventCount; ++i) {
        const EventKey& key = kTable.events[i];
        ::new (storage + i * sizeof(KeyEvent))
            KeyEvent{key.kind, key.kind == KeyKind::Space ? " " : "", key.alt, false};
    }
    events_ = std::launder(reinterpret_cast<const KeyEvent*>(storage));
}

std::size_t SequenceTable::size() const {
    return kEntries.size();
}

std::span<const std::size_t> SequenceTable::lengths() const {
    return kLengths;
}

bool SequenceTable::mayStart(unsigned char byte) const {
    return kLongestFrom[byte] > 0;
}

const KeyEvent* SequenceTable::lookUp(std::uint64_t word, std::size_t length) const {
    const Span span = kByLength[length];
    const Derived* first = kEntries.data() + span.first;
    const Derived* end = kEntries.data() + span.end;
    const Derived* it = std::lower_bound(
        first, end, word, [](const Derived& entry, std::uint64_t w) { return entry.word < w; });
    if (it == end || it->word != word) return nullptr;
    return events_ + it->event;
}

SequenceMatch SequenceTable::longestPrefix(std::string_view bytes) const {
    if (bytes.empty()) return {};
    const std::size_t longest = std::min<std::size_t>(
        kLongestFrom[static_cast<unsigned char>(bytes.front())], bytes.size());
    if (longest == 0) return {};
    const std::uint64_t word = wordOf(bytes.substr(0, 8));
    for (const std::size_t length : kLengths) {
        if (length > longest) continue;
        const std::uint64_t prefix =
            length == 8 ? word : word & ((std::uint64_t{1} << (8 * length)) - 1);
        if (const KeyEvent* key = lookUp(prefix, length)) return {length, key};
    }
    return {};
}

const KeyEvent* SequenceTable::find(std::string_view bytes) const {
    if (bytes.empty() || bytes.size() >= kByLength.size()) return nullptr;
    return lookUp(wordOf(bytes), bytes.size());
}

}  // namespace searchbox::input
