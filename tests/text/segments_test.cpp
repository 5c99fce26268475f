// The segment walk: where escape sequences, controls and clusters begin and end, for each kind of
// sequence in its 7-bit and 8-bit forms and for the bytes that are not well-formed UTF-8.
#include "text/segments.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace searchbox::text {
namespace {

using Kind = Segment::Kind;

// Turns the output of SegmentIterator into a flat list of pieces that can be compared with a table
// of expected ones. The helper pieces() runs the walk and checks on the way that the segments
// cover the text without gaps or overlap; esc, ctl and cl build the expected side. Each piece owns
// its bytes, so the lists don't depend on the walked text staying alive.
struct Piece {
    Kind kind;
    std::string text;
    int width;
    // Lets EXPECT_EQ compare whole vectors of pieces: kind, bytes and width must all agree.
    bool operator==(const Piece&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Piece;
// otherwise a failure would not print in this form.
void PrintTo(const Piece& p, std::ostream* os) {
    // Indexed by the numeric value of Kind, so the names must follow the order of the enumerators.
    const char* kinds[] = {"Escape", "Control", "Cluster"};
    *os << kinds[static_cast<int>(p.kind)] << "(";
    // Unsigned, because a negative char would widen to a negative int and byte 0xE4 would print as
    // ffffffe4.
    for (unsigned char c : p.text) {
        if (c >= 0x20 && c < 0x7F)
            *os << c;
        else
            *os << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
    *os << ", " << p.width << ")";
}

// Checks the offsets with EXPECT, not ASSERT, so the list is still returned and compared after a
// bad offset.
std::vector<Piece> pieces(std::string_view text) {
    std::vector<Piece> out;
    SegmentIterator it(text);
    std::size_t expectedBegin = 0;
    for (Segment s; it.next(s);) {
        // Each segment starts where the one before it ended: for "a\x1b[12" the offsets are 0 to
        // 1, then 1 to 5.
        EXPECT_EQ(s.begin, expectedBegin);
        EXPECT_LT(s.begin, s.end);
        expectedBegin = s.end;
        out.push_back({s.kind, std::string(text.substr(s.begin, s.end - s.begin)), s.width});
    }
    // The walk may not stop early, even in an unterminated sequence or a truncated character.
    EXPECT_EQ(expectedBegin, text.size());
    return out;
}

// Escapes and controls are expected to have width 0; only clusters carry a width of their own.
Piece esc(std::string text) {
    return {Kind::Escape, std::move(text), 0};
}
Piece ctl(std::string text) {
    return {Kind::Control, std::move(text), 0};
}
Piece cl(std::string text, int width) {
    return {Kind::Cluster, std::move(text), width};
}

struct SegmentCase {
    const char* name;
    // The expected texts, joined in order, give this string back, as pieces() demands.
    std::string text;
    std::vector<Piece> expected;
};

// Built once, on the first call. Some literals are split because a hex escape takes every hex
// digit after it: "\x1b" "7x" written in one piece would read 1b7 as a single value. BEL shows how
// string kinds differ: it ends an OSC, but inside a DCS it is ordinary content, and the sequence
// runs on to ST.
const std::vector<SegmentCase>& segmentCases() {
    static const std::vector<SegmentCase> cases = {
        {"SGR between letters", "a\x1b[1;31mb", {cl("a", 1), esc("\x1b[1;31m"), cl("b", 1)}},
        {"private CSI", "\x1b[?1049h", {esc("\x1b[?1049h")}},
        {"CSI with intermediate", "\x1b[2 qx", {esc("\x1b[2 q"), cl("x", 1)}},
        {"misordered CSI swallowed to its final", "\x1b[1 2mx", {esc("\x1b[1 2m"), cl("x", 1)}},
        {"C0 inside CSI stays in it", "\x1b[3\r1mx", {esc("\x1b[3\r1m"), cl("x", 1)}},
        {"C0 between ESC and [ keeps the CSI", "\x1b\a[31mx", {esc("\x1b\a[31m"), cl("x", 1)}},
        {"CAN cancels", "\x1b[31\x18m", {esc("\x1b[31"), ctl("\x18"), cl("m", 1)}},
        {"SUB cancels", "\x1b]0;a\x1a", {esc("\x1b]0;a"), ctl("\x1a")}},
        {"ESC starts the next sequence", "\x1b[3\x1b[0m", {esc("\x1b[3"), esc("\x1b[0m")}},
        {"non-ASCII ends a CSI", "\x1b[3\u00e9", {esc("\x1b[3"), cl("\u00e9", 1)}},
        {"ESC with intermediates", "\x1b(0q", {esc("\x1b(0"), cl("q", 1)}},
        {"two-byte ESC sequence",
         "\x1b"
         "7x",
         {esc("\x1b"
              "7"),
          cl("x", 1)}},
        {"lone ST", "\x1b\\x", {esc("\x1b\\"), cl("x", 1)}},
        {"OSC with UTF-8 title and BEL",
         "\x1b]2;\u65e5\u672c\ax",
         {esc("\x1b]2;\u65e5\u672c\a"), cl("x", 1)}},
        {"OSC 8 hyperlink ended by ST",
         "\x1b]8;;http://x\x1b\\L",
         {esc("\x1b]8;;http://x\x1b\\"), cl("L", 1)}},
        {"OSC cut by another ESC", "\x1b]0;a\x1b[mx", {esc("\x1b]0;a"), esc("\x1b[m"), cl("x", 1)}},
        {"DCS to ST, BEL inside", "\x1bPa\ab\x1b\\x", {esc("\x1bPa\ab\x1b\\"), cl("x", 1)}},
        {"SOS", "\x1bXsos\x1b\\", {esc("\x1bXsos\x1b\\")}},
        {"PM", "\x1b^pm\x1b\\", {esc("\x1b^pm\x1b\\")}},
        {"APC", "\x1b_apc\x1b\\", {esc("\x1b_apc\x1b\\")}},
        {"stray 0x9B byte is no CSI",
         "\x9b"
         "1m",
         {cl("\x9b", 1), cl("1", 1), cl("m", 1)}},
        {"broken character opens no string",
         "\xe2\x9d"
         "ab",
         {cl("\xe2", 1), cl("\x9d", 1), cl("a", 1), cl("b", 1)}},
        {"8-bit CSI encoded", "\u009b1mx", {esc("\u009b1m"), cl("x", 1)}},
        {"8-bit OSC ended by 8-bit ST", "\u009d0;t\u009cx", {esc("\u009d0;t\u009c"), cl("x", 1)}},
        {"8-bit DCS ended by encoded ST", "\u0090q\u009cx", {esc("\u0090q\u009c"), cl("x", 1)}},
        {"8-bit SOS PM APC",
         "\u0098s\u009c\u009ep\u009c\u009fa\u009c",
         {esc("\u0098s\u009c"), esc("\u009ep\u009c"), esc("\u009fa\u009c")}},
        {"other C1 ends a string", "\x1b]0;a\u0085b", {esc("\x1b]0;a"), ctl("\u0085"), cl("b", 1)}},
        {"lone C1 control between stray bytes",
         "\x85\u0085\x8f",
         {cl("\x85", 1), ctl("\u0085"), cl("\x8f", 1)}},
        {"C0 controls and DEL", "\t\r\n\x7f", {ctl("\t"), ctl("\r"), ctl("\n"), ctl("\x7f")}},
        {"unterminated CSI", "a\x1b[12", {cl("a", 1), esc("\x1b[12")}},
        {"unterminated string", "\x1b_abc", {esc("\x1b_abc")}},
        {"ESC at the end", "a\x1b", {cl("a", 1), esc("\x1b")}},
        {"letter and combining mark", "e\u0301\u0302f", {cl("e\u0301\u0302", 1), cl("f", 1)}},
        {"emoji sequence",
         "\U0001F468\u200D\U0001F469!",
         {cl("\U0001F468\u200D\U0001F469", 2), cl("!", 1)}},
        {"control breaks a cluster", "e\x1b[m\u0301", {cl("e", 1), esc("\x1b[m"), cl("\u0301", 0)}},
        {"invalid byte is a replacement character",
         "\xff\u0301x",
         {cl("\xff\u0301", 1), cl("x", 1)}},
        {"overlong form is two replacement characters", "\xc0\xaf", {cl("\xc0", 1), cl("\xaf", 1)}},
        {"truncated character", "\xe4\xb8", {cl("\xe4", 1), cl("\xb8", 1)}},
    };
    return cases;
}

TEST(SegmentIterator, ReadsEachKindOfSequence) {
    // Compares the complete list, so an extra, missing or merged segment fails as well as a wrong
    // one.
    for (const SegmentCase& c : segmentCases()) EXPECT_EQ(pieces(c.text), c.expected) << c.name;
}

// Calls next directly to pin down that the very first call returns false, with no empty segment
// handed out.
TEST(SegmentIterator, EmptyTextHasNoSegments) {
    SegmentIterator it("");
    Segment s;
    EXPECT_FALSE(it.next(s));
}

}  // namespace
}  // namespace searchbox::text
