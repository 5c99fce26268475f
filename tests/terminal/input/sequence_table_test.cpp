// The key sequence table: the base list with the names it must give, the derived entries and
// their count, and the lengths looked up.
#include "terminal/input/sequence_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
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

struct NamedSequence {
    std::string bytes;
    std::string name;
};

// The base list as the key names it must give, written out independently of the table's data.
const std::vector<NamedSequence> kBaseNames = {
    // CSI 1;m X: m = 2 shift, 3 alt, 4 alt+shift, 5 ctrl, 6 ctrl+shift, 7 alt+ctrl, 8 all three.
    {"\x1b[1;2A", "shift+up"},
    {"\x1b[1;3A", "alt+up"},
    {"\x1b[1;4A", "alt+shift+up"},
    {"\x1b[1;5A", "ctrl+up"},
    {"\x1b[1;6A", "ctrl+shift+up"},
    {"\x1b[1;7A", "alt+ctrl+up"},
    {"\x1b[1;8A", "alt+ctrl+shift+up"},
    {"\x1b[1;2B", "shift+down"},
    {"\x1b[1;3B", "alt+down"},
    {"\x1b[1;4B", "alt+shift+down"},
    {"\x1b[1;5B", "ctrl+down"},
    {"\x1b[1;6B", "ctrl+shift+down"},
    {"\x1b[1;7B", "alt+ctrl+down"},
    {"\x1b[1;8B", "alt+ctrl+shift+down"},
    {"\x1b[1;2C", "shift+right"},
    {"\x1b[1;3C", "alt+right"},
    {"\x1b[1;4C", "alt+shift+right"},
    {"\x1b[1;5C", "ctrl+right"},
    {"\x1b[1;6C", "ctrl+shift+right"},
    {"\x1b[1;7C", "alt+ctrl+right"},
    {"\x1b[1;8C", "alt+ctrl+shift+right"},
    {"\x1b[1;2D", "shift+left"},
    {"\x1b[1;3D", "alt+left"},
    {"\x1b[1;4D", "alt+shift+left"},
    {"\x1b[1;5D", "ctrl+left"},
    {"\x1b[1;6D", "ctrl+shift+left"},
    {"\x1b[1;7D", "alt+ctrl+left"},
    {"\x1b[1;8D", "alt+ctrl+shift+left"},
    {"\x1b[1;2H", "shift+home"},
    {"\x1b[1;3H", "alt+home"},
    {"\x1b[1;4H", "alt+shift+home"},
    {"\x1b[1;5H", "ctrl+home"},
    {"\x1b[1;6H", "ctrl+shift+home"},
    {"\x1b[1;7H", "alt+ctrl+home"},
    {"\x1b[1;8H", "alt+ctrl+shift+home"},
    {"\x1b[1;2F", "shift+end"},
    {"\x1b[1;3F", "alt+end"},
    {"\x1b[1;4F", "alt+shift+end"},
    {"\x1b[1;5F", "ctrl+end"},
    {"\x1b[1;6F", "ctrl+shift+end"},
    {"\x1b[1;7F", "alt+ctrl+end"},
    {"\x1b[1;8F", "alt+ctrl+shift+end"},
    {"\x1b[A", "up"},
    {"\x1b[B", "down"},
    {"\x1b[C", "right"},
    {"\x1b[D", "left"},
    {"\x1bOA", "up"},
    {"\x1bOB", "down"},
    {"\x1bOC", "right"},
    {"\x1bOD", "left"},
    {"\x1b[OA", "shift+up"},
    {"\x1b[OB", "shift+down"},
    {"\x1b[OC", "shift+right"},
    {"\x1b[OD", "shift+left"},
    {"\x1b[a", "shift+up"},
    {"\x1b[b", "shift+down"},
    {"\x1b[c", "shift+right"},
    {"\x1b[d", "shift+left"},
    {"\x1b[Oa", "alt+ctrl+up"},
    {"\x1b[Ob", "alt+ctrl+down"},
    {"\x1b[Oc", "alt+ctrl+right"},
    {"\x1b[Od", "alt+ctrl+left"},
    {"\x1bOa", "ctrl+up"},
    {"\x1bOb", "ctrl+down"},
    {"\x1bOc", "ctrl+right"},
    {"\x1bOd", "ctrl+left"},
    {"\x1b[Z", "shift+tab"},
    {"\x1b[2~", "insert"},
    {"\x1b[2;3~", "alt+insert"},
    {"\x1b[3~", "delete"},
    {"\x1b[3;3~", "alt+delete"},
    {"\x1b[P", "delete"},
    {"\x1b[5~", "pgup"},
    {"\x1b[5;3~", "alt+pgup"},
    {"\x1b[5;5~", "ctrl+pgup"},
    {"\x1b[5^", "ctrl+pgup"},
    {"\x1b[5;7~", "alt+ctrl+pgup"},
    {"\x1b[6~", "pgdown"},
    {"\x1b[6;3~", "alt+pgdown"},
    {"\x1b[6;5~", "ctrl+pgdown"},
    {"\x1b[6^", "ctrl+pgdown"},
    {"\x1b[6;7~", "alt+ctrl+pgdown"},
    {"\x1b[H", "home"},
    {"\x1b[1~", "home"},
    {"\x1b[7~", "home"},
    {"\x1b[F", "end"},
    {"\x1b[4~", "end"},
    {"\x1b[8~", "end"},
    {"\x1b[7^", "ctrl+home"},
    {"\x1b[7$", "shift+home"},
    {"\x1b[7@", "ctrl+shift+home"},
    {"\x1b[8^", "ctrl+end"},
    {"\x1b[8$", "shift+end"},
    {"\x1b[8@", "ctrl+shift+end"},
    {"\x1bOP", "f1"},
    {"\x1bOQ", "f2"},
    {"\x1bOR", "f3"},
    {"\x1bOS", "f4"},
    {"\x1b[1;3P", "alt+f1"},
    {"\x1b[1;3Q", "alt+f2"},
    {"\x1b[1;3R", "alt+f3"},
    {"\x1b[1;3S", "alt+f4"},
    {"\x1b[11~", "f1"},
    {"\x1b[12~", "f2"},
    {"\x1b[13~", "f3"},
    {"\x1b[14~", "f4"},
    {"\x1b[13;2~", "f15"},
    {"\x1b[13;3~", "alt+f3"},
    {"\x1b[15~", "f5"},
    {"\x1b[[A", "f1"},
    {"\x1b[[B", "f2"},
    {"\x1b[[C", "f3"},
    {"\x1b[[D", "f4"},
    {"\x1b[[E", "f5"},
    {"\x1b[15;3~", "alt+f5"},
    {"\x1b[17~", "f6"},
    {"\x1b[18~", "f7"},
    {"\x1b[19~", "f8"},
    {"\x1b[20~", "f9"},
    {"\x1b[21~", "f10"},
    {"\x1b[17;3~", "alt+f6"},
    {"\x1b[18;3~", "alt+f7"},
    {"\x1b[19;3~", "alt+f8"},
    {"\x1b[20;3~", "alt+f9"},
    {"\x1b[21;3~", "alt+f10"},
    {"\x1b[23~", "f11"},
    {"\x1b[24~", "f12"},
    {"\x1b[23;3~", "alt+f11"},
    {"\x1b[24;3~", "alt+f12"},
    {"\x1b[1;2P", "f13"},
    {"\x1b[1;2Q", "f14"},
    {"\x1b[1;2R", "f15"},
    {"\x1b[1;2S", "f16"},
    {"\x1bO2P", "f13"},
    {"\x1bO2Q", "f14"},
    {"\x1bO2R", "f15"},
    {"\x1bO2S", "f16"},
    {"\x1bO3P", "alt+f1"},
    {"\x1bO3Q", "alt+f2"},
    {"\x1bO3R", "alt+f3"},
    {"\x1bO3S", "alt+f4"},
    {"\x1b[25~", "f13"},
    {"\x1b[26~", "f14"},
    {"\x1b[28~", "f15"},
    {"\x1b[29~", "f16"},
    {"\x1b[25;3~", "alt+f13"},
    {"\x1b[26;3~", "alt+f14"},
    {"\x1b[28;3~", "alt+f15"},
    {"\x1b[29;3~", "alt+f16"},
    {"\x1b[15;2~", "f17"},
    {"\x1b[17;2~", "f18"},
    {"\x1b[18;2~", "f19"},
    {"\x1b[19;2~", "f20"},
    {"\x1b[31~", "f17"},
    {"\x1b[32~", "f18"},
    {"\x1b[33~", "f19"},
    {"\x1b[34~", "f20"},
};

TEST(SequenceTable, BaseListMatchesTheNamesItMustGive) {
    ASSERT_EQ(SequenceTable::baseList().size(), 157u);
    ASSERT_EQ(kBaseNames.size(), 157u);
    std::set<std::string> listed;
    for (const BaseSequence& base : SequenceTable::baseList()) {
        EXPECT_TRUE(listed.insert(std::string(base.bytes)).second) << hex(base.bytes);
    }
    for (const auto& [bytes, name] : kBaseNames) {
        SCOPED_TRACE(hex(bytes));
        EXPECT_EQ(listed.count(bytes), 1u);
        const KeyEvent* key = SequenceTable::instance().find(bytes);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(keyName(*key), name);
        EXPECT_FALSE(key->paste);
        EXPECT_TRUE(key->text.empty());
    }
}

TEST(SequenceTable, EveryBaseEntryAndItsEscPrefixedFormDecode) {
    for (const auto& [bytes, name] : kBaseNames) {
        SCOPED_TRACE(hex(bytes));
        EXPECT_EQ(shortReadNames(bytes), std::vector<std::string>{name});
        const std::string prefixed = "\x1b" + bytes;
        if (name.starts_with("alt+")) {
            // Alt is not doubled: ESC in front of an entry that has Alt already is no entry.
            EXPECT_EQ(SequenceTable::instance().find(prefixed), nullptr);
        } else {
            EXPECT_EQ(shortReadNames(prefixed), std::vector<std::string>{"alt+" + name});
        }
    }
}

TEST(SequenceTable, ControlBytesSpaceAndEscEsc) {
    const std::vector<NamedSequence> cases = {
        {"\x01", "ctrl+a"},
        {"\x03", "ctrl+c"},
        {"\x08", "ctrl+h"},
        {"\x09", "tab"},
        {"\x0a", "ctrl+j"},
        {"\x0d", "enter"},
        {"\x1a", "ctrl+z"},
        {"\x1c", "ctrl+\\"},
        {"\x1d", "ctrl+]"},
        {"\x1e", "ctrl+^"},
        {"\x1f", "ctrl+_"},
        {"\x7f", "backspace"},
        {" ", " "},
        {"\x1b ", "alt+ "},
        {"\x1b\x1b", "alt+esc"},
        {"\x1b\x01", "alt+ctrl+a"},
        {"\x1b\x0d", "alt+enter"},
        {"\x1b\x7f", "alt+backspace"},
    };
    for (const auto& [bytes, name] : cases) {
        SCOPED_TRACE(hex(bytes));
        const KeyEvent* key = SequenceTable::instance().find(bytes);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(keyName(*key), name);
    }
    // The space kind carries its one character.
    EXPECT_EQ(SequenceTable::instance().find(" ")->text, " ");
    EXPECT_EQ(SequenceTable::instance().find(" ")->kind, KeyKind::Space);
    // NUL, a lone ESC and printable characters are left to the decoder.
    const std::vector<std::string> leftToTheDecoder = {
        std::string(1, '\0'), "\x1b", "a", "~", "\x1b[", "\x1bO"};
    for (const std::string& bytes : leftToTheDecoder) {
        EXPECT_EQ(SequenceTable::instance().find(bytes), nullptr) << hex(bytes);
    }
}

TEST(SequenceTable, EntryCountFollowsFromTheDerivation) {
    // 1. the base list: 157 entries, of which 55 carry Alt: 24 in the CSI 1;m X block (m = 3, 4,
    //    7, 8 for each of six keys), CSI O a..d (4), insert and delete ;3 (2), page keys ;3 and
    //    ;7 (4), CSI 1;3 P..S (4), SS3 3 P..S (4), kitty's CSI 13;3 ~ (1), F5 to F12 and F13 to
    //    F16 with ;3 (1 + 5 + 2 + 4 = 12);
    // 2. ESC in front of each of the other 157 - 55 = 102;
    // 3. 30 control bytes (0x01..0x1F but ESC) and DEL, alone and after ESC: 31 * 2 = 62;
    // 4. space and ESC space: 2;  5. ESC ESC: 1.
    // 157 + 102 + 62 + 2 + 1 = 324, every byte string distinct.
    std::size_t withAlt = 0;
    for (const BaseSequence& base : SequenceTable::baseList()) withAlt += base.alt ? 1 : 0;
    EXPECT_EQ(withAlt, 55u);
    EXPECT_EQ(SequenceTable::instance().size(), 157u + 102u + 62u + 2u + 1u);
    const std::span<const std::size_t> lengths = SequenceTable::instance().lengths();
    EXPECT_EQ(std::vector<std::size_t>(lengths.begin(), lengths.end()),
              (std::vector<std::size_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(SequenceTable, LongestPrefixWins) {
    const SequenceTable& table = SequenceTable::instance();
    // ESC ESC is an entry of its own, but ESC CSI A is longer.
    SequenceMatch match = table.longestPrefix("\x1b\x1b[Axyz");
    ASSERT_NE(match.key, nullptr);
    EXPECT_EQ(match.length, 4u);
    EXPECT_EQ(keyName(*match.key), "alt+up");
    match = table.longestPrefix("\x1b\x1b[1;3A");  // no entry for 7 bytes: ESC ESC then
    ASSERT_NE(match.key, nullptr);
    EXPECT_EQ(match.length, 2u);
    EXPECT_EQ(keyName(*match.key), "alt+esc");
    match = table.longestPrefix("\x1b[15;2~");
    EXPECT_EQ(match.length, 7u);
    EXPECT_EQ(table.longestPrefix("abc").key, nullptr);
    EXPECT_EQ(table.longestPrefix("").key, nullptr);
}

// The table as the derivation reads, kept the plain way: byte strings to kind and Alt.
std::map<std::string, std::pair<KeyKind, bool>> plainTable() {
    std::map<std::string, std::pair<KeyKind, bool>> table;
    for (const BaseSequence& base : SequenceTable::baseList()) {
        table.emplace(std::string(base.bytes), std::pair{base.kind, base.alt});
        if (!base.alt) table.emplace("\x1b" + std::string(base.bytes), std::pair{base.kind, true});
    }
    for (int byte = 0x01; byte <= 0x7F; ++byte) {
        if (byte == 0x1B || (byte > 0x1F && byte < 0x7F)) continue;
        const std::string c(1, static_cast<char>(byte));
        table.emplace(c, std::pair{static_cast<KeyKind>(byte), false});
        table.emplace("\x1b" + c, std::pair{static_cast<KeyKind>(byte), true});
    }
    table.emplace(" ", std::pair{KeyKind::Space, false});
    table.emplace("\x1b ", std::pair{KeyKind::Space, true});
    table.emplace("\x1b\x1b", std::pair{KeyKind::Esc, true});
    return table;
}

TEST(SequenceTable, AnswersAsThePlainTableOverRandomBytes) {
    const auto plain = plainTable();
    const SequenceTable& table = SequenceTable::instance();
    ASSERT_EQ(table.size(), plain.size());
    for (const auto& [bytes, key] : plain) {
        const KeyEvent* found = table.find(bytes);
        ASSERT_NE(found, nullptr) << hex(bytes);
        EXPECT_EQ(found->kind, key.first) << hex(bytes);
        EXPECT_EQ(found->alt, key.second) << hex(bytes);
    }
    // Random strings glued from pieces of entries, bytes near them and whole entries, so that
    // prefixes of every length hit, nearly hit and miss; each looked up against the plain map.
    std::vector<std::string> pieces = {"\x1b", "\x1b[", "\x1bO", "[", "O",    "1",       ";",
                                       "~",    "\xff",  "a",     " ", "\x7f", "\x1b\x1b"};
    pieces.push_back(std::string(1, '\0'));
    for (const auto& entry : plain) pieces.push_back(entry.first);
    std::mt19937 random(1221);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        const int count = 1 + round % 3;
        for (int i = 0; i < count; ++i) bytes += pieces[pick(random)];
        if (round % 5 == 0) bytes.resize(bytes.size() - 1);
        std::size_t expected = 0;
        for (std::size_t length = std::min<std::size_t>(8, bytes.size()); length > 0; --length) {
            if (plain.count(bytes.substr(0, length))) {
                expected = length;
                break;
            }
        }
        // An exact look-up finds only whole entries, never a string that merely begins with one.
        EXPECT_EQ(table.find(bytes) != nullptr, plain.count(bytes) == 1) << hex(bytes);
        const SequenceMatch match = table.longestPrefix(bytes);
        ASSERT_EQ(match.length, expected) << hex(bytes);
        if (expected == 0) {
            EXPECT_EQ(match.key, nullptr);
            continue;
        }
        const auto& key = plain.at(bytes.substr(0, expected));
        EXPECT_EQ(match.key->kind, key.first) << hex(bytes);
        EXPECT_EQ(match.key->alt, key.second) << hex(bytes);
        EXPECT_EQ(match.key, table.find(bytes.substr(0, expected)));
    }
}

// At an abnormal end the input reader may still be decoding while exit() runs the static
// destructors: the table must stay whole until the process is gone. In the child below a thread
// looks entries up without pause while the main thread exits, and this function, which exit()
// runs after every static destructor, lets it make many more lookups before the process ends. A
// torn-down table shows as a failed lookup (or, under AddressSanitizer, as a use after free).
std::atomic<bool> gWatchTheExit{false};
std::atomic<unsigned long> gLookups{0};

[[gnu::destructor]] void lookUpAfterTheStaticDestructors() {
    if (!gWatchTheExit.load()) return;
    const unsigned long before = gLookups.load();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gLookups.load() < before + 10000 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
}

TEST(SequenceTableDeathTest, StaysWholeWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const SequenceTable& table = SequenceTable::instance();
            std::thread([&table] {
                for (;;) {
                    const SequenceMatch match = table.longestPrefix("\x1b[1;5Cabc");
                    if (match.length != 6 || match.key == nullptr ||
                        match.key->kind != KeyKind::CtrlRight || table.size() == 0)
                        std::_Exit(3);
                    gLookups.fetch_add(1);
                }
            }).detach();
            while (gLookups.load() == 0) std::this_thread::yield();
            gWatchTheExit.store(true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace searchbox::input
