// The key-event decoder: one message at a time, reads with carried-over bytes, splits at read
// boundaries, and the resuming decoder against the plain algorithm.
#include "searchbox/input/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "searchbox/input/growing_buffer.h"
#include "searchbox/input/input_messages.h"
#include "searchbox/input/key_event.h"
#include "support/bytes_decoder.h"
#include "support/input_description.h"
#include "support/reference_decoder.h"
#include "terminal/input/sequence_table.h"

namespace searchbox::input {

using namespace searchbox::core;
namespace {

using test::describeInput;
using test::hex;

using Messages = std::vector<std::string>;

// A read of the runner's (full or not), or a client's chunk with its More.
struct Read {
    std::string bytes;
    bool full = false;
    More more = More::No;  // for a read that is not full
};

// A client's chunk after which more may follow.
Read mayFollow(std::string bytes) {
    return {std::move(bytes), false, More::MayFollow};
}

// Feeds a read to any of the decoders, with the bool of a full read or the chunk's More.
template <typename Decoder, typename Deliver>
void feedRead(Decoder& decoder, const Read& read, const Deliver& deliver) {
    if (read.full) {
        decoder.feed(read.bytes, true, deliver);
    } else {
        decoder.feed(read.bytes, read.more, deliver);
    }
}

// A full read: filler text, then `tail` at its very end.
Read fullReadEndingWith(std::string_view tail) {
    return {std::string(kReadSize - tail.size(), 'x') + std::string(tail), true};
}
const std::string kFiller(kReadSize - 1, 'x');  // ... whose text event is "text " + filler

struct Outcome {
    Messages messages;
    std::string consumed;  // the bytes of every message, in order
    std::size_t carried = 0;
};

// The program's decoder gives the messages; the same resuming loop kept with each message's bytes
// (which the program's decoder does not keep, as a long text takes its memory) gives what they
// consumed, and must agree with it on every message and on what is carried over.
Outcome decodeReads(const std::vector<Read>& reads) {
    Outcome outcome;
    KeyDecoder decoder;
    test::BytesDecoder withBytes;
    Messages messagesWithBytes;
    for (const Read& read : reads) {
        feedRead(decoder, read, KeyDecoder::Deliver([&](Msg&& msg) {
                     outcome.messages.push_back(describeInput(msg));
                     return true;
                 }));
        feedRead(withBytes, read,
                 test::BytesDecoder::Deliver([&](Msg&& msg, std::string_view bytes) {
                     messagesWithBytes.push_back(describeInput(msg));
                     outcome.consumed += bytes;
                     return true;
                 }));
    }
    EXPECT_EQ(messagesWithBytes, outcome.messages);
    EXPECT_EQ(withBytes.carriedOver(), decoder.carriedOver());
    outcome.carried = decoder.carriedOver();
    return outcome;
}

// The plain algorithm, for comparison: decodeOne applied from scratch at every position of the
// carried-over bytes, no scan resumed.
Outcome decodeReference(const std::vector<Read>& reads) {
    Outcome outcome;
    test::ReferenceDecoder reference;
    for (const Read& read : reads) {
        feedRead(reference, read,
                 test::ReferenceDecoder::Deliver([&](Msg&& msg, std::string_view bytes) {
                     outcome.messages.push_back(describeInput(msg));
                     outcome.consumed += bytes;
                 }));
    }
    outcome.carried = reference.carriedOver();
    return outcome;
}

Messages decodeShort(std::string_view bytes) {
    return decodeReads({{std::string(bytes)}}).messages;
}

struct OneCase {
    const char* what;
    std::string bytes;
    bool fullRead;
    std::size_t consumed;
    std::string message;  // describeInput of the message; empty when consumed is 0
};

std::string withNul(std::string_view before, std::string_view after) {
    return std::string(before) + '\0' + std::string(after);
}

TEST(DecodeOne, EachStep) {
    const std::vector<OneCase> cases = {
        // Runs of characters.
        {"qq in one read is one event", "qq", false, 2, "text qq"},
        {"a run ends before a space", "abc def", false, 3, "text abc"},
        {"a run ends before a control byte", "abc\x01", true, 3, "text abc"},
        {"a run ends before DEL", "ab\x7f", false, 2, "text ab"},
        {"a run ends before an invalid byte",
         "ab\xff"
         "c",
         false, 2, "text ab"},
        {"a run ends before U+FFFD", "ab\xef\xbf\xbd", false, 2, "text ab"},
        {"U+FFFD alone is an unknown byte", "\xef\xbf\xbd", false, 1, "unknown-byte ef"},
        {"two-byte UTF-8 in one read", "\xc3\xa9", false, 2, "text \xc3\xa9"},
        {"C1 code points stay in a run",
         "a\xc2\x85"
         "b",
         false, 4,
         "text a\xc2\x85"
         "b"},
        {"a run at the end of a full read waits", "abc", true, 0, ""},
        {"a character cut short by a full read waits", "ab\xc3", true, 0, ""},
        {"a character cut short by a short read ends the run", "ab\xc3", false, 2, "text ab"},
        {"the invalid byte 0xFF", "\xff", false, 1, "unknown-byte ff"},
        {"a lone continuation byte", "\xa9", true, 1, "unknown-byte a9"},
        // ESC as the Alt prefix.
        {"Alt+q", "\x1bq", false, 2, "text alt+q"},
        {"Alt ends the run after one character",
         "\x1b"
         "bc",
         false, 2, "text alt+b"},
        {"Alt with a two-byte character", "\x1b\xc3\xa9", false, 3, "text alt+\xc3\xa9"},
        {"lone ESC in a short read", "\x1b", false, 1, "key esc"},
        {"lone ESC at the end of a full read waits", "\x1b", true, 0, ""},
        {"ESC ESC", "\x1b\x1b", false, 2, "key alt+esc"},
        {"ESC [ alone in a short read", "\x1b[", false, 2, "text alt+["},
        {"ESC [ at the end of a full read waits", "\x1b[", true, 0, ""},
        {"SS3 H is not in the table", "\x1bOH", false, 2, "text alt+O"},
        {"SS3 with a parameter and a final byte", "\x1bO7Qz", false, 4,
         "unknown-sequence 1b4f3751"},
        {"SS3 with a parameter cut short", "\x1bO5", false, 2, "text alt+O"},
        {"ESC before a byte that starts nothing", "\x1b\xff", false, 1, "unknown-byte 1b"},
        {"NUL", std::string(1, '\0'), false, 1, "key ctrl+@"},
        {"ESC NUL", withNul("\x1b", ""), false, 2, "key alt+ctrl+@"},
        {"NUL at the end of a full read does not wait", withNul("", ""), true, 1, "key ctrl+@"},
        // The table, longest match first.
        {"enter", "\r", false, 1, "key enter"},
        {"ctrl+j", "\n", false, 1, "key ctrl+j"},
        {"a table entry at the end of a full read", "\x1b[A", true, 3, "key up"},
        {"ESC CSI A beats ESC ESC", "\x1b\x1b[A", false, 4, "key alt+up"},
        {"CSI O A is a key, not focus-lost", "\x1b[OA", false, 4, "key shift+up"},
        {"space", " x", false, 1, "key  "},
        // Unrecognised control sequences.
        {"CSI 3;5~ is not in the table", "\x1b[3;5~", false, 6, "unknown-sequence 1b5b333b357e"},
        {"a sequence with an intermediate byte", "\x1b[2 qz", false, 5,
         "unknown-sequence 1b5b322071"},
        {"CSI I followed by more bytes", "\x1b[Ix", false, 3, "unknown-sequence 1b5b49"},
        {"CSI M short of six bytes", "\x1b[M !", false, 3, "unknown-sequence 1b5b4d"},
        // Focus.
        {"CSI I alone", "\x1b[I", false, 3, "focus-gained"},
        {"CSI O alone", "\x1b[O", true, 3, "focus-lost"},
        // Mouse.
        {"X10 press", "\x1b[M !!", false, 6, "mouse x10 0 1,1 press"},
        {"X10 release", "\x1b[M#*5xyz", false, 6, "mouse x10 3 10,21 release"},
        {"X10 takes any three bytes", "\x1b[M\x1b\x1b\x1b", false, 6, "mouse x10 -5 -5,-5 release"},
        {"SGR press", "\x1b[<0;12;5M", false, 10, "mouse sgr 0 12,5 press"},
        {"SGR release, then more", "\x1b[<35;100;2mq", false, 12, "mouse sgr 35 100,2 release"},
        {"SGR with a huge number", "\x1b[<99999999999999;1;1M", true, 22,
         "mouse sgr 2147483647 1,1 press"},
        {"SGR short of a number", "\x1b[<1;2M", false, 7, "unknown-sequence 1b5b3c313b324d"},
        // Bracketed paste.
        {"a pasted q", "\x1b[200~q\x1b[201~", false, 13, "text [q]"},
        {"an empty paste", "\x1b[200~\x1b[201~x", false, 12, "text []"},
        {"a paste keeps control characters and drops invalid UTF-8 and U+FFFD",
         "\x1b[200~a\n\tb\xff\xef\xbf\xbd\xc3\xa9 \x1b[A\x1b[201~", false, 26,
         "text [a\n\tb\xc3\xa9 \x1b[A]"},
        {"a paste without its end marker waits in a short read", "\x1b[200~abc", false, 0, ""},
        {"a paste stops at the first end marker", "\x1b[200~a\x1b[201~b\x1b[201~", false, 13,
         "text [a]"},
    };
    for (const OneCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded decoded = decodeOne(c.bytes, c.fullRead);
        EXPECT_EQ(decoded.consumed, c.consumed);
        if (c.consumed > 0) {
            EXPECT_EQ(describeInput(decoded.msg), c.message);
        } else {
            EXPECT_FALSE(decoded.msg.has_value());
        }
    }
}

// While more may follow, decodeOne waits (consumes 0) for exactly what more bytes could change, and
// decides the rest at once.
TEST(DecodeOne, WhatWaitsWhileMoreMayFollow) {
    struct Case {
        std::string bytes;
        std::size_t consumed;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"\x1b", 0, ""},
        {"\x1b[", 0, ""},
        {"\x1b[1;5", 0, ""},
        {"\x1b[2 ", 0, ""},
        {"\x1b\x1b", 0, ""},
        {"\x1b\x1b[1", 0, ""},
        {"\x1b[[", 0, ""},
        {"\x1bO", 0, ""},
        {"\x1bO5", 0, ""},
        {"\x1b[M!!", 0, ""},
        {"\x1b[<0;1;2", 0, ""},
        {"\x1b[200", 0, ""},
        {"\x1b[I", 0, ""},
        {"\x1b[O", 0, ""},
        {"\xe2\x82", 0, ""},
        {"\x1b\xc3", 0, ""},
        {"abc", 0, ""},
        {"\x1b[A", 3, "key up"},
        {"\x1b\x1b[A", 4, "key alt+up"},
        {"\x1b[3;5~", 6, "unknown-sequence 1b5b333b357e"},
        {"\x1b[Ix", 3, "unknown-sequence 1b5b49"},
        {"\x1b[M!!!", 6, "mouse x10 1 1,1 press"},
        {"\x1b[<0;1;2M", 9, "mouse sgr 0 1,2 press"},
        {"\x1b\x1b\xff", 2, "key alt+esc"},
        {"\x1b\xff", 1, "unknown-byte 1b"},
        {"\x1bOHx", 2, "text alt+O"},
        {"ab ", 2, "text ab"},
        {std::string(1, '\0'), 1, "key ctrl+@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        const Decoded decoded = decodeOne(c.bytes, More::MayFollow);
        EXPECT_EQ(decoded.consumed, c.consumed);
        EXPECT_EQ(decoded.msg.has_value() ? describeInput(decoded.msg) : "", c.message);
        // No more to follow: the same bytes are decoded as they stand.
        EXPECT_GT(decodeOne(c.bytes, More::No).consumed, 0u);
    }
}

TEST(DecodeOne, KeyEventFields) {
    const Decoded space = decodeOne(" ", false);
    const auto* key = msgAs<KeyEvent>(space.msg);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(*key, (KeyEvent{KeyKind::Space, " ", false, false}));

    const Decoded paste = decodeOne("\x1b[200~\xc3\xa9\x1b[201~", false);
    key = msgAs<KeyEvent>(paste.msg);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(*key, (KeyEvent{KeyKind::Text, "\xc3\xa9", false, true}));
    EXPECT_EQ(keyName(*key), "[\xc3\xa9]");

    const Decoded alt = decodeOne("\x1bq", false);
    key = msgAs<KeyEvent>(alt.msg);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(*key, (KeyEvent{KeyKind::Text, "q", true, false}));
    EXPECT_EQ(keyName(*key), "alt+q");

    const Decoded sequence = decodeOne("\x1b[3;5~", false);
    const auto* unknown = msgAs<UnknownSequenceMsg>(sequence.msg);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->bytes, "\x1b[3;5~");
    EXPECT_EQ(decodeOne("", true).consumed, 0u);
}

// konsole and qterminal send F1 to F4 with a modifier as SS3 m P..S where xterm sends CSI 1;m P..S.
// The fault this pins: ESC O was taken for Alt+O and the rest typed, "5Q" for Ctrl+F2. Every
// modifier must give what the CSI form gives: the key, or a sequence that types nothing.
TEST(KeyDecoder, ModifiedF1ToF4AsSs3DecodeAsTheirCsiForms) {
    for (const char modifier : std::string("2345678")) {
        for (const char final : std::string("PQRS")) {
            const std::string ss3 = std::string("\x1bO") + modifier + final;
            const std::string csi = std::string("\x1b[1;") + modifier + final;
            SCOPED_TRACE(hex(ss3));
            const Messages got = decodeShort(ss3 + "x");
            const Messages viaCsi = decodeShort(csi + "x");
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[1], "text x");
            if (viaCsi[0].starts_with("unknown-sequence")) {
                EXPECT_EQ(got[0], "unknown-sequence " + hex(ss3));
            } else {
                EXPECT_EQ(got, viaCsi);
            }
        }
    }
    // The ones with a key: Shift counts as F13 to F16, as in the CSI forms.
    EXPECT_EQ(decodeShort("\x1bO2P\x1bO3S\x1b\x1bO2Q"),
              (Messages{"key f13", "key alt+f4", "key alt+f14"}));
}

// The key names this program relies on, with the bytes a terminal in raw mode sends for them.
TEST(KeyDecoder, KeyNamesTheScreenAndFieldUse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"q", "q"},
        {"\x03", "ctrl+c"},
        {"\x1b[C", "right"},
        {"\x1b[D", "left"},
        {"\x1b[A", "up"},
        {"\x1b[B", "down"},
        {"\x1bOC", "right"},
        {"\x1bOD", "left"},
        {"\x1bOA", "up"},
        {"\x1bOB", "down"},
        {"\x1b[1;3C", "alt+right"},
        {"\x1b[1;3D", "alt+left"},
        {"\x1b\x1b[C", "alt+right"},
        {"\x1b\x1b[D", "alt+left"},
        {"\x1b\x1bOC", "alt+right"},
        {"\x1b\x1bOD", "alt+left"},
        {"\x1b[1;5C", "ctrl+right"},
        {"\x1b[1;5D", "ctrl+left"},
        {"\x1b[H", "home"},
        {"\x1b[1~", "home"},
        {"\x1b[7~", "home"},
        {"\x1b[F", "end"},
        {"\x1b[4~", "end"},
        {"\x1b[8~", "end"},
        {"\x1b[3~", "delete"},
        {"\x1b[3;3~", "alt+delete"},
        {"\x1b\x1b[3~", "alt+delete"},
        {"\x7f", "backspace"},
        {"\x1b\x7f", "alt+backspace"},
        {"\x09", "tab"},
        {"\x01", "ctrl+a"},
        {"\x02", "ctrl+b"},
        {"\x04", "ctrl+d"},
        {"\x05", "ctrl+e"},
        {"\x06", "ctrl+f"},
        {"\x08", "ctrl+h"},
        {"\x0b", "ctrl+k"},
        {"\x0e", "ctrl+n"},
        {"\x10", "ctrl+p"},
        {"\x15", "ctrl+u"},
        {"\x16", "ctrl+v"},
        {"\x17", "ctrl+w"},
        {"\x1b"
         "b",
         "alt+b"},
        {"\x1b"
         "d",
         "alt+d"},
        {"\x1b"
         "f",
         "alt+f"},
        {"\x1a", "ctrl+z"},
        {"\x13", "ctrl+s"},
        {"\x11", "ctrl+q"},
    };
    for (const auto& [bytes, name] : cases) {
        SCOPED_TRACE(hex(bytes));
        KeyDecoder decoder;
        std::vector<std::string> names;
        decoder.feed(bytes, false, [&](Msg&& msg) {
            const auto* key = msgAs<KeyEvent>(msg);
            names.push_back(key ? keyName(*key) : "not a key: " + describeInput(msg));
            return true;
        });
        EXPECT_EQ(names, std::vector<std::string>{name});
        EXPECT_EQ(decoder.carriedOver(), 0u);
    }
}

struct ReadsCase {
    const char* what;
    std::vector<Read> reads;
    Messages messages;
    std::size_t carried = 0;
};

TEST(KeyDecoder, Reads) {
    const std::string longText = std::string(300, 'a') + std::string(300, 'b');
    const std::vector<ReadsCase> cases = {
        {"several messages in one read, in input order",
         {{"ab\x1b[Ac d\x1bq\x03"}},
         {"text ab", "key up", "text c", "key  ", "text d", "text alt+q", "key ctrl+c"}},
        {"a lone ESC at the end of a full read waits for the next read",
         {fullReadEndingWith("\x1b")},
         {"text " + kFiller},
         1},
        {"... and joins the sequence that read brings",
         {fullReadEndingWith("\x1b"), {"[A"}},
         {"text " + kFiller, "key up"}},
        {"... or becomes esc when an empty short read follows",
         {fullReadEndingWith("\x1b"), {""}},
         {"text " + kFiller, "key esc"}},
        {"a lone ESC at the end of a short read is esc at once",
         {{"ab\x1b"}, {"[A"}},
         {"text ab", "key esc", "text [A"}},
        {"a paste holds back later input until its end marker arrives",
         {{"\x1b[200~abc"}, {"q\x03"}, {"def\x1b[201~q"}},
         {"text [abcq\x03"
          "def]",
          "text q"}},
        {"a paste keeps its line feeds",
         {{"\x1b[200~one\ntwo\r\n\x1b[201~"}},
         {"text [one\ntwo\r\n]"}},
        {"a paste still open keeps everything", {{"x\x1b[200~abc"}, {"def"}}, {"text x"}, 12},
        {"unbracketed text over 256 bytes in full reads is one event",
         {{longText.substr(0, 256), true},
          {longText.substr(256, 256), true},
          {longText.substr(512), false}},
         {"text " + longText}},
        {"CSI I as the whole read, then as part of a read",
         {{"\x1b[I"}, {"\x1b[Ix"}, {"\x1b[O"}},
         {"focus-gained", "unknown-sequence 1b5b49", "text x", "focus-lost"}},
        {"SS3 H (Home in application mode) is Alt+O, then H",
         {{"\x1bOH"}},
         {"text alt+O", "text H"}},
        {"CSI 3;5~ is one unrecognised sequence and no key",
         {{"\x1b[3;5~"}},
         {"unknown-sequence 1b5b333b357e"}},
        {"NUL and ESC NUL",
         {{withNul("a", withNul("\x1b", "b"))}},
         {"text a", "key ctrl+@", "key alt+ctrl+@", "text b"}},
        {"both mouse forms",
         {{"\x1b[M !!\x1b[<2;3;4m"}},
         {"mouse x10 0 1,1 press", "mouse sgr 2 3,4 release"}},
    };
    for (const ReadsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = decodeReads(c.reads);
        EXPECT_EQ(outcome.messages, c.messages);
        EXPECT_EQ(outcome.carried, c.carried);
        EXPECT_EQ(outcome.messages, decodeReference(c.reads).messages);
    }
}

TEST(KeyDecoder, StopsWhenDeliverRefusesAndDropsTheCarriedBytes) {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.feed(fullReadEndingWith("ab").bytes, true, [](Msg&&) { return true; }));
    EXPECT_EQ(decoder.carriedOver(), kReadSize);
    int delivered = 0;
    EXPECT_FALSE(decoder.feed(" \x01\x02", false, [&](Msg&&) {
        ++delivered;
        return false;
    }));
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(decoder.carriedOver(), 0u);
}

TEST(KeyDecoder, ReportsTheBytesOfEachMessage) {
    test::BytesDecoder decoder;
    std::vector<std::string> pieces;
    decoder.feed("ab\x1b[1;5C\x1b[200~p\x1b[201~\xff", false, [&](Msg&&, std::string_view bytes) {
        pieces.emplace_back(bytes);
        return true;
    });
    EXPECT_EQ(pieces, (std::vector<std::string>{"ab", "\x1b[1;5C", "\x1b[200~p\x1b[201~", "\xff"}));
}

// The fault this pins: a search that restarts after the bytes already searched misses an end
// marker whose first bytes came with the previous read.
TEST(KeyDecoder, PasteEndMarkerSplitAcrossReads) {
    const std::string input = "\x1b[200~hello\x1b[201~z";
    const std::size_t markerAt = input.find("\x1b[201~");
    for (std::size_t split = markerAt; split <= markerAt + 6; ++split) {
        for (const bool full : {false, true}) {
            SCOPED_TRACE(split);
            const Outcome outcome =
                decodeReads({{input.substr(0, split), full}, {input.substr(split), false}});
            EXPECT_EQ(outcome.messages, (Messages{"text [hello]", "text z"}));
        }
    }
}

// Once its start marker is in, a paste gives the same messages however the reads split it,
// short or full, since it waits for the end marker either way.
TEST(KeyDecoder, PasteSplitAnywhereAfterItsStartMarker) {
    const std::vector<std::string> inputs = {
        "\x1b[200~abc def\n\x1b[201~",
        "\x1b[200~\xc3\xa9\xe2\x82\xac\xff\x1b\x1b[20\x1b[201~\x1b[A",
        "\x1b[200~\x1b[201~q",
        "\x1b[200~\x1b[201\x1b[201~",
    };
    for (const std::string& input : inputs) {
        const Messages whole = decodeShort(input);
        const std::size_t pasteEnd = input.find("\x1b[201~") + 6;
        for (std::size_t split = 6; split <= pasteEnd; ++split) {
            for (const bool full : {false, true}) {
                SCOPED_TRACE(hex(input) + " split at " + std::to_string(split));
                EXPECT_EQ(
                    decodeReads({{input.substr(0, split), full}, {input.substr(split)}}).messages,
                    whole);
            }
        }
    }
}

// A table sequence cut by a full read survives where the bytes before the cut make the decoder
// wait: after the ESC alone, and after ESC [ or ESC O (ESC and one character). Cut anywhere
// later it falls apart (see below), as does any sequence cut by a short read.
TEST(KeyDecoder, TableSequenceSplitByAFullReadAfterEscOrEscBracket) {
    std::size_t checked = 0;
    for (const BaseSequence& base : SequenceTable::baseList()) {
        for (const std::string& bytes :
             {std::string(base.bytes), "\x1b" + std::string(base.bytes)}) {
            const KeyEvent* key = SequenceTable::instance().find(bytes);
            if (!key) continue;  // ESC before an entry with Alt
            for (std::size_t split = 1; split <= 2; ++split) {
                if (split == 2 && bytes[1] != '[' && bytes[1] != 'O') continue;
                SCOPED_TRACE(hex(bytes) + " split at " + std::to_string(split));
                const std::string head(kReadSize - split, 'x');
                const Outcome outcome = decodeReads(
                    {{head + bytes.substr(0, split), true}, {bytes.substr(split), false}});
                EXPECT_EQ(outcome.messages, (Messages{"text " + head, "key " + keyName(*key)}));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 200u);
}

// Where a split changes the messages, as the decoding rules have it: a run of text cut by a short
// read is two events, and a sequence cut by a full read after ESC [ and one more byte is taken
// apart, since only a run reaching the end of a full read waits.
TEST(KeyDecoder, SplitsThatChangeTheMessages) {
    EXPECT_EQ(decodeReads({{"ab"}, {"cd"}}).messages, (Messages{"text ab", "text cd"}));
    EXPECT_EQ(decodeReads({{"\x1b[1", true}, {";5C"}}).messages,
              (Messages{"text alt+[", "text 1;5C"}));
    EXPECT_EQ(decodeReads({{"\x1b[", false}, {"A"}}).messages, (Messages{"text alt+[", "text A"}));
}

// A client's chunks: the same cuts with and without "more may follow". The faults these pin: a
// sequence or a UTF-8 character cut by a chunk that more follows fell apart (ESC [ then A was
// Alt+[ and the text A, C3 then A9 two unknown bytes, so é was lost).
TEST(KeyDecoder, ChunksSayWhetherMoreMayFollow) {
    const std::vector<ReadsCase> cases = {
        {"ESC [ cut from its final byte: more follows", {mayFollow("\x1b["), {"A"}}, {"key up"}},
        {"... no more was to follow", {{"\x1b["}, {"A"}}, {"text alt+[", "text A"}},
        {"a two-byte character cut: more follows",
         {mayFollow("\xc3"), {"\xa9"}},
         {"text \xc3\xa9"}},
        {"... no more was to follow", {{"\xc3"}, {"\xa9"}}, {"unknown-byte c3", "unknown-byte a9"}},
        {"a four-byte character in three chunks",
         {mayFollow("a\xf0"), mayFollow("\x9f\x98"), {"\x80z"}},
         {"text a\xf0\x9f\x98\x80z"}},
        {"a character cut after Alt",
         {mayFollow("\x1b\xe2\x82"), {"\xac"}},
         {"text alt+\xe2\x82\xac"}},
        {"a sequence cut after its parameters: more follows",
         {mayFollow("\x1b[1;5"), {"C"}},
         {"key ctrl+right"}},
        {"... a full read of the runner still takes it apart",
         {{"\x1b[1;5", true}, {"C"}},
         {"text alt+[", "text 1;5C"}},
        {"ESC ESC before the rest of ESC CSI A", {mayFollow("\x1b\x1b"), {"[A"}}, {"key alt+up"}},
        {"CSI [ before A (rxvt's F1), whose [ is a final byte",
         {mayFollow("\x1b[["), {"A"}},
         {"key f1"}},
        {"SS3 with a parameter before its final byte",
         {mayFollow("\x1bO5"), {"P"}},
         {"unknown-sequence 1b4f3550"}},
        {"an X10 mouse report short of six bytes",
         {mayFollow("\x1b[M "), {"!!"}},
         {"mouse x10 0 1,1 press"}},
        {"an SGR mouse report cut in its numbers",
         {mayFollow("\x1b[<2;3"), {";4m"}},
         {"mouse sgr 2 3,4 release"}},
        {"a paste start marker cut short",
         {mayFollow("\x1b[20"), {"0~ab\x1b[201~"}},
         {"text [ab]"}},
        {"CSI I waits for what follows it",
         {mayFollow("\x1b[I"), {"x"}},
         {"unknown-sequence 1b5b49", "text x"}},
        {"... and is focus once no more follows", {mayFollow("\x1b[I"), {""}}, {"focus-gained"}},
        {"a finished key is handed over at once",
         {mayFollow("\x1b[Aq\x1b[3~")},
         {"key up", "text q", "key delete"}},
        {"an unknown sequence is handed over at once",
         {mayFollow("\x1b[3;5~")},
         {"unknown-sequence 1b5b333b357e"}},
        {"a run of text waits for its end",
         {mayFollow("ab"), mayFollow("c"), {" "}},
         {"text abc", "key  "}},
        {"a lone ESC waits while more may follow, with no clock",
         {mayFollow("ab\x1b"), mayFollow("")},
         {"text ab"},
         1},
        {"... and is the Esc key at the final empty chunk",
         {mayFollow("ab\x1b"), {""}},
         {"text ab", "key esc"}},
        {"... as at once at the end of a chunk no more follows", {{"\x1b"}}, {"key esc"}},
        {"a paste whose end marker never came stays carried over at the end",
         {mayFollow("\x1b[200~ab"), {""}},
         {},
         8},
    };
    for (const ReadsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = decodeReads(c.reads);
        EXPECT_EQ(outcome.messages, c.messages);
        EXPECT_EQ(outcome.carried, c.carried);
        EXPECT_EQ(outcome.messages, decodeReference(c.reads).messages);
    }
}

// Inputs for the splits below: every key sequence with text before and after it, and what else
// a sequence can be cut from (mouse, focus, paste, unknown sequences, characters of every length).
std::vector<std::string> inputsToSplit() {
    std::vector<std::string> inputs = {
        "\x1b[M !!\x1b[<0;12;5M\x1b[<35;1;2m\x1b[<1;2M",
        "\x1b[I",
        "\x1b[Ix\x1b[O",
        "x\x1b[O",
        "\x1b[200~a\nb\t\xff\xc3\xa9\x1b[A\x1b[201~q",
        "\x1b[200~\x1b[201~",
        "\x1b[3;5~\x1b[2 q\x1bOH\x1bO5P\xff\x1b\xff\x1b[",
        "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd\xc3",
        "\x1b\xc3\xa9\x1b\xf0\x9f\x98\x80 \x1b",
        std::string("\x1b\0\0\x1b\x1b\x1b", 6),
    };
    for (const BaseSequence& base : SequenceTable::baseList()) {
        inputs.push_back("q" + std::string(base.bytes) + "\xc3\xa9");
        if (!base.alt) inputs.push_back("\x1b" + std::string(base.bytes) + "\x1b");
    }
    for (int byte = 0; byte < 0x20; ++byte)
        inputs.push_back({'a', static_cast<char>(byte), '\x1b', static_cast<char>(byte), '\x1b'});
    return inputs;
}

// While more may follow, a cut changes nothing: cut at any one byte, or into chunks of one byte
// each, the input gives the messages it gives in one chunk once a last chunk says no more.
TEST(KeyDecoder, InputSplitAnywhereWhileMoreMayFollowGivesTheMessagesOfOneChunk) {
    for (const std::string& input : inputsToSplit()) {
        SCOPED_TRACE(hex(input));
        const Outcome whole = decodeReads({{input}});
        for (std::size_t split = 1; split < input.size(); ++split) {
            SCOPED_TRACE(split);
            const Outcome cut =
                decodeReads({mayFollow(input.substr(0, split)), {input.substr(split)}});
            ASSERT_EQ(cut.messages, whole.messages);
            ASSERT_EQ(cut.carried, whole.carried);
        }
        std::vector<Read> bytes;
        for (const char byte : input) bytes.push_back(mayFollow(std::string(1, byte)));
        bytes.push_back({""});
        const Outcome byByte = decodeReads(bytes);
        ASSERT_EQ(byByte.messages, whole.messages);
        ASSERT_EQ(byByte.carried, whole.carried);
        ASSERT_EQ(decodeReference(bytes).messages, whole.messages);
    }
}

// A character whose bytes a full read cuts apart is decoded whole once the next read brings
// the rest: a long unbracketed paste of non-ASCII text stays one event.
TEST(KeyDecoder, CharacterCutByAFullReadStaysWhole) {
    std::string text;
    while (text.size() < 3 * kReadSize) text += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
    for (std::size_t shift = 0; shift < 10; ++shift) {
        SCOPED_TRACE(shift);
        const std::string input = std::string(shift, 'a') + text;
        std::vector<Read> reads;
        for (std::size_t pos = 0; pos < input.size(); pos += kReadSize)
            reads.push_back({input.substr(pos, kReadSize), input.size() - pos >= kReadSize});
        reads.push_back({"\r"});
        EXPECT_EQ(decodeReads(reads).messages, (Messages{"text " + input, "key enter"}));
    }
}

// Random input made of these pieces: each begins or ends some message, or is one.
std::string randomInput(std::mt19937& random, int longest) {
    const std::vector<std::string> pieces = {"\x1b",
                                             "[",
                                             "O",
                                             "\x1b[200~",
                                             "\x1b[201~",
                                             "\x1b[20",
                                             "1~",
                                             "0~",
                                             "1",
                                             ";",
                                             "5",
                                             "~",
                                             "A",
                                             "M",
                                             "<",
                                             "m",
                                             "I",
                                             "a",
                                             "bc",
                                             " ",
                                             std::string(1, '\0'),
                                             "\x01",
                                             "\x7f",
                                             "\xc3",
                                             "\xa9",
                                             "\xe2\x82\xac",
                                             "\xef\xbf\xbd",
                                             "\xff",
                                             "\n",
                                             "\x1b[<1;2;3M",
                                             "\x1b[M",
                                             "qq"};
    std::string input;
    const int count = std::uniform_int_distribution<int>(1, longest)(random);
    for (int i = 0; i < count; ++i)
        input += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    return input;
}

// The decoder resumes its scans; the plain algorithm starts afresh each time. On any input, in
// any reads, both must give the same messages and consume the same bytes.
TEST(KeyDecoder, MatchesThePlainAlgorithmOnRandomInput) {
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        const std::string input = randomInput(random, round % 10 == 0 ? 400 : 40);
        std::vector<Read> reads;
        for (std::size_t pos = 0; pos < input.size();) {
            const std::size_t length = std::min(
                input.size() - pos, std::uniform_int_distribution<std::size_t>(1, 64)(random));
            reads.push_back({input.substr(pos, length), random() % 3 != 0});
            pos += length;
        }
        SCOPED_TRACE(hex(input));
        const Outcome fast = decodeReads(reads);
        const Outcome plain = decodeReference(reads);
        ASSERT_EQ(fast.messages, plain.messages);
        ASSERT_EQ(fast.carried, plain.carried);
        ASSERT_EQ(fast.consumed + input.substr(input.size() - fast.carried), input);
    }
}

// The same on random input in random chunks, and the resuming decoder against the plain
// algorithm on them.
TEST(KeyDecoder, RandomChunksWhileMoreMayFollowGiveTheMessagesOfOneChunk) {
    std::mt19937 random(2027);
    for (int round = 0; round < 2000; ++round) {
        const std::string input = randomInput(random, round % 10 == 0 ? 400 : 40);
        std::vector<Read> chunks;
        for (std::size_t pos = 0; pos < input.size();) {
            const std::size_t length = std::min(
                input.size() - pos, std::uniform_int_distribution<std::size_t>(1, 64)(random));
            chunks.push_back(mayFollow(input.substr(pos, length)));
            pos += length;
        }
        chunks.push_back({""});
        SCOPED_TRACE(hex(input));
        const Outcome whole = decodeReads({{input}});
        const Outcome cut = decodeReads(chunks);
        ASSERT_EQ(cut.messages, whole.messages);
        ASSERT_EQ(cut.carried, whole.carried);
        ASSERT_EQ(decodeReference(chunks).messages, whole.messages);
    }
}

// feed hands a long finished paste or run the carried-over memory instead of a copy (filtering
// a paste in place); the messages must be those of the plain algorithm all the same.
TEST(KeyDecoder, LongPasteAndRunTakeTheCarriedBytesAndStayExact) {
    std::mt19937 random(777);
    const std::vector<std::string> pieces = {"abc", "\xc3\xa9", "\xff",     "\xef\xbf\xbd",
                                             "\n",  "\x1b[20",  "\xe2\x82", "z",
                                             "\t",  "\x1b[A"};
    for (int round = 0; round < 40; ++round) {
        std::string body;
        const std::size_t length = std::uniform_int_distribution<std::size_t>(3000, 20000)(random);
        while (body.size() < length) {
            body += round % 2 == 0 ? pieces[random() % pieces.size()] : pieces[random() % 2];
        }
        // Odd rounds: an unbracketed run of text; even ones: a paste with everything in it.
        const std::string input =
            (round % 2 == 0 ? "\x1b[200~" + body + "\x1b[201~" : body) + "q \x1b[200~open";
        std::vector<Read> reads;
        for (std::size_t pos = 0; pos < input.size();) {
            const std::size_t size = round % 4 < 2 ? kReadSize : 1 + random() % kReadSize;
            reads.push_back({input.substr(pos, size), pos + size < input.size()});
            pos += size;
        }
        reads.back().full = false;
        SCOPED_TRACE(round);
        Messages messages;
        KeyDecoder decoder;
        for (const Read& read : reads) {
            decoder.feed(read.bytes, read.full, [&](Msg&& msg) {
                messages.push_back(describeInput(msg));
                return true;
            });
        }
        const Outcome plain = decodeReference(reads);
        ASSERT_EQ(messages, plain.messages);
        EXPECT_EQ(decoder.carriedOver(), plain.carried);
        EXPECT_EQ(decoder.carriedOver(), std::string("\x1b[200~open").size());
    }
}

// Bytes past the point where the carried-over bytes move into a mapping of their own, in reads
// of every length: the messages are those of the plain algorithm on the whole input in one read
// (feeding it read by read would search the paste again each time).
TEST(KeyDecoder, PastesAndRunsBeyondTheMappingStayExactInAnyReads) {
    std::mt19937 random(4242);
    const std::vector<std::string> pastePieces = {
        "abc",     "\xc3\xa9", "\xff", "\xef\xbf\xbd", "\r\n",
        "\x1b[20", "\xe2\x82", "\t",   "\x1b[201",     "\xf0\x9f\x98\x80"};
    const std::vector<std::string> runPieces = {"abc", "\xc3\xa9", "\xe2\x82\xac",
                                                "\xf0\x9f\x98\x80", "z~"};
    const std::size_t length = GrowingBuffer::kMapAtLeast + 100000;
    for (const bool bracketed : {true, false}) {
        std::string body;
        const auto& pieces = bracketed ? pastePieces : runPieces;
        while (body.size() < length) body += pieces[random() % pieces.size()];
        // A paste then more keys; a run ended by a space.
        const std::string input = bracketed ? "\x1b[200~" + body + "\x1b[201~q\x1b[A" : body + " q";
        const Messages expected = decodeReference({{input, false}}).messages;
        ASSERT_EQ(expected.size(), 3u);  // the paste or run, then two more
        for (const bool fixedReads : {true, false}) {
            SCOPED_TRACE(std::string(bracketed ? "paste" : "run") +
                         (fixedReads ? " in full reads" : " in reads of any length"));
            std::vector<Read> reads;
            for (std::size_t pos = 0; pos < input.size();) {
                // An unbracketed run stays one event only while the reads are full, a paste once
                // its start marker has come whole.
                const std::size_t size = fixedReads || !bracketed ? kReadSize
                                         : pos == 0               ? kReadSize / 2
                                                                  : 1 + random() % kReadSize;
                reads.push_back({input.substr(pos, size), size == kReadSize});
                pos += size;
            }
            reads.back().full = false;
            Messages messages;
            KeyDecoder decoder;
            for (const Read& read : reads) {
                decoder.feed(read.bytes, read.full, [&](Msg&& msg) {
                    messages.push_back(describeInput(msg));
                    return true;
                });
            }
            EXPECT_TRUE(messages == expected);
            EXPECT_EQ(decoder.carriedOver(), 0u);
        }
    }
}

// The fault this pins: a text that still pointed into the decoder's memory would change or
// vanish when the decoder goes on to the next paste, or is gone.
TEST(KeyDecoder, AnEventOwnsItsTextAfterTheDecoderMovesOn) {
    const std::string first(GrowingBuffer::kMapAtLeast + 4000, 'f');
    const std::string second(GrowingBuffer::kMapAtLeast + 8000, 's');
    std::vector<KeyEvent> events;
    {
        KeyDecoder decoder;
        const std::string input = "\x1b[200~" + first + "\x1b[201~\x1b[200~" + second + "\x1b[201~";
        for (std::size_t pos = 0; pos < input.size(); pos += kReadSize) {
            const std::string_view read = std::string_view(input).substr(pos, kReadSize);
            decoder.feed(read, read.size() == kReadSize, [&](Msg&& msg) {
                events.push_back(std::move(*msgAs<KeyEvent>(msg)));
                return true;
            });
        }
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].text.view() == first);
    EXPECT_TRUE(events[1].text.view() == second);
    EXPECT_TRUE(events[0].paste && events[1].paste);
}

// Writes the fuzz target's seed corpus from the table and the cases above; run it by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*SeedCorpus*' after changing the table.
// Each file: two header bytes (the first one's low bits pick how the fuzz target cuts reads),
// then the bytes.
TEST(KeyDecoderFuzzCorpus, DISABLED_WriteSeedCorpus) {
    const std::filesystem::path dir =
        std::filesystem::path(SEARCHBOX_FUZZ_CORPUS_DIR) / "key_decoder";
    std::filesystem::create_directories(dir);
    int written = 0;
    const auto write = [&](const std::string& name, unsigned char mode, std::string_view bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.put(static_cast<char>(mode));
        out.put(static_cast<char>(written % 251));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ++written;
    };
    std::size_t index = 0;
    std::string prefixed;
    for (const BaseSequence& base : SequenceTable::baseList()) {
        write("base-" + std::to_string(index++), 0, base.bytes);
        if (!base.alt) prefixed += "\x1b" + std::string(base.bytes);
    }
    std::string controls;
    for (int byte = 0; byte < 0x20; ++byte)
        controls += {static_cast<char>(byte), '\x1b', static_cast<char>(byte)};
    controls += "\x7f\x1b\x7f \x1b \x1b\x1b";
    const std::string paste = "\x1b[200~a\nb\t\xff\xef\xbf\xbd\xc3\xa9\x1b[A\x1b[201~q";
    std::string text;
    while (text.size() < 700) text += "abc\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    const std::vector<std::pair<std::string, std::string>> extras = {
        {"esc-prefixed", prefixed},
        {"controls", controls},
        {"paste", paste},
        {"paste-open", "\x1b[200~abc\x1b[201"},
        {"paste-empty", "\x1b[200~\x1b[201~"},
        {"text", text},
        {"text-esc", text + "\x1b"},
        {"mouse", "\x1b[M !!\x1b[<0;12;5M\x1b[<35;1;2m\x1b[<1;2M"},
        {"focus", "\x1b[I"},
        {"focus-more", "\x1b[Ix\x1b[O"},
        {"unknown", "\x1b[3;5~\x1b[2 q\x1bOH\xff\x1b\xff\x1b["},
        {"mixed",
         "qq\x03 \x1b"
         "b\x1b[1;5C" +
             paste + "\x1b"},
    };
    for (const auto& [name, bytes] : extras) {
        for (unsigned char mode = 0; mode < 4; ++mode)
            write(name + "-" + std::to_string(mode), mode, bytes);
    }
    // Repeated to a few kilobytes by the fuzz target (header bits 2 and 3).
    for (const std::string name : {"paste", "text", "mixed", "controls"}) {
        const auto it = std::find_if(extras.begin(), extras.end(),
                                     [&](const auto& extra) { return extra.first == name; });
        for (unsigned char mode = 0; mode < 3; ++mode)
            write(name + "-long-" + std::to_string(mode), 0x0C | mode, it->second);
    }
    EXPECT_EQ(written, static_cast<int>(SequenceTable::baseList().size()) +
                           4 * static_cast<int>(extras.size()) + 4 * 3);
}

TEST(KeyDecoderFuzzCorpus, IsCommitted) {
    const std::filesystem::path dir =
        std::filesystem::path(SEARCHBOX_FUZZ_CORPUS_DIR) / "key_decoder";
    EXPECT_TRUE(std::filesystem::exists(dir / "base-0"));
    EXPECT_TRUE(std::filesystem::exists(dir / "paste-2"));
}

}  // namespace
}  // namespace searchbox::input
